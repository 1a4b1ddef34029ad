# CPack settings: `cpack -G DEB` in a build folder makes a Debian package of
# everything the install step installs (the shell, the manual page, the
# headers, the static libraries, the CMake and pkg-config files and the
# documents), with its runtime dependencies computed by dpkg-shlibdeps.
set(DB_PACKAGE_MAINTAINER "the dbshell authors <dbshell@example.invalid>"
    CACHE STRING "Maintainer line of the Debian package")

set(CPACK_PACKAGE_NAME dbshell)
set(CPACK_PACKAGE_VENDOR "the dbshell authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "dbshell keeps a small relational database in memory for one run and reads
statements (CREATE TABLE, INSERT INTO, SHOW, SAVE and others) one per line
from standard input. Every value is text; SAVE writes the command log, which
replays the session.
The package also holds the engine as static C++20 libraries with their
headers, a CMake package (find_package(dbshell)) and a pkg-config file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DB_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
