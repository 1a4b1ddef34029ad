# Installs the shell, the three libraries with their headers, a CMake package
# and a pkg-config file, so that another project can find_package(dbshell)
# and link dbshell::storage, dbshell::engine or dbshell::language, or build
# with `pkg-config --cflags --libs dbshell`. Headers go under include/dbshell,
# which both put on the include path: #include "engine/DBEngine.h".
include(CMakePackageConfigHelpers)

set(DB_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/dbshell)
set(DB_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/dbshell)

# The archives carry the project's name, so that they clash with no other
# package's libraries in a shared lib/: libdbshell_storage.a and so on.
set_target_properties(db_storage PROPERTIES OUTPUT_NAME dbshell_storage)
set_target_properties(db_engine PROPERTIES OUTPUT_NAME dbshell_engine)
set_target_properties(db_language PROPERTIES OUTPUT_NAME dbshell_language)

install(TARGETS db_storage db_engine db_language
        EXPORT dbshellTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS dbshell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Every header of the library folders, so that new units are installed
# without a list to keep.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/storage ${PROJECT_SOURCE_DIR}/engine
                  ${PROJECT_SOURCE_DIR}/language
        DESTINATION ${DB_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

install(EXPORT dbshellTargets
        NAMESPACE dbshell::
        DESTINATION ${DB_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/dbshellConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/dbshellConfig.cmake
                              INSTALL_DESTINATION ${DB_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dbshellConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dbshellConfig.cmake
              ${PROJECT_BINARY_DIR}/dbshellConfigVersion.cmake
        DESTINATION ${DB_INSTALL_CMAKEDIR})

# The pkg-config file names the prefix the files are installed to, known only
# at install time (`cmake --install --prefix`, or /usr inside a package):
# configured here with that prefix left open, completed and written by the
# install step itself.
set(prefix "@prefix@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/dbshell.pc.in ${PROJECT_BINARY_DIR}/dbshell.pc.in @ONLY)
unset(prefix)
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/dbshell.pc\")
  message(STATUS \"Installing: \${pc_file}\")
  configure_file(\"${PROJECT_BINARY_DIR}/dbshell.pc.in\" \"\${pc_file}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc_file}\")
")

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The licence once more under the name a Debian package keeps it by.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
