# Installs the shell, the three libraries with their headers, and a CMake
# package, so that another project can find_package(dbshell) and link
# dbshell::storage, dbshell::engine or dbshell::language.
include(CMakePackageConfigHelpers)

install(TARGETS db_storage db_engine db_language
        EXPORT dbshellTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS dbshell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT dbshellTargets
        NAMESPACE dbshell::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/dbshell)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/dbshellConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/dbshellConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/dbshell)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dbshellConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dbshellConfig.cmake
              ${PROJECT_BINARY_DIR}/dbshellConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/dbshell)
