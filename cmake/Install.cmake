# Installs the shell, the library (shared and static) with its headers, a
# CMake package and a pkg-config file, so that another project can
# find_package(dbshell) and link dbshell::dbshell (or dbshell::dbshell_static;
# dbshell::storage, dbshell::engine and dbshell::language name the same
# library), or build with `pkg-config --cflags --libs dbshell`. Headers go
# under include/dbshell and include each other relative to their own folder;
# a program includes <dbshell/engine/DBEngine.h> with include/ on its path. Under the prefix /usr the
# libraries, the CMake package and the pkg-config file go to the multiarch
# folder (lib/<triplet>, from GNUInstallDirs).
include(CMakePackageConfigHelpers)

set(DB_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/dbshell)
set(DB_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/dbshell)

install(TARGETS db_library db_library_static
        EXPORT dbshellTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS dbshell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Every header of the library folders, so that new units are installed
# without a list to keep, but the internal ones: no interface header includes
# them, and their functions are hidden in libdbshell.so.
set(DB_INTERNAL_HEADERS storage/CellSnapshot.h engine/FileReplace.h engine/TupleSet.h language/TokenViews.h
                        language/TokenCursor.h)
set(db_header_excludes)
foreach(header ${DB_INTERNAL_HEADERS})
  get_filename_component(header_name ${header} NAME)
  list(APPEND db_header_excludes PATTERN ${header_name} EXCLUDE)
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/storage ${PROJECT_SOURCE_DIR}/engine
                  ${PROJECT_SOURCE_DIR}/language
        DESTINATION ${DB_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h" ${db_header_excludes})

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
              ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/LIBRARY.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
