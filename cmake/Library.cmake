# The library a program links: libdbshell, shared (libdbshell.so.N, N the ABI
# version below) and static (libdbshell.a), both made of
# the sources of storage/, engine/ and language/, compiled a second time,
# position-independent and with hidden visibility, so that the shared library
# exports only what the headers mark DBSHELL_EXPORT (storage/Export.h) and the
# archive can go into another shared object.
#
# The folders' own libraries, which the shell, the tests, the benchmarks and
# the fuzz targets link, stay as the compiler builds for an executable: the
# 1M INSERTs of bench/shell_vs_sqlite.sh take 149 ms with the shell linked to
# them against 168 ms linked to the position-independent objects (hyperfine,
# 30 runs each, pinned to one core).
# The ABI version, kept apart from the project's version: DB_ABI_VERSION goes
# up by one with every change that can break a program built against the
# library before it (a class's layout, a removed or changed exported symbol;
# see docs/LIBRARY.md), and only then. It names the SONAME and the Debian
# package (libdbshell<N>); tests/package/abi_test.sh holds the built library
# to tests/package/libdbshell.abi, the baseline of this version. The headers
# declare everything in the inline namespace dbshell::v<N> (storage/Export.h),
# which goes up with it.
set(DB_ABI_VERSION 2)
set(DB_ABI_REVISION 0)

#
# Each part's objects are compiled as the part itself is: with its compile
# definitions, options, include folders and features, its own and those its
# dependencies pass on, read from the folder's target at generation time.
set(db_library_parts db_storage db_storage_blocks db_engine db_language)
set_target_properties(${db_library_parts} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                                     VISIBILITY_INLINES_HIDDEN ON)
set(db_library_objects)
foreach(part ${db_library_parts})
  get_target_property(part_sources ${part} SOURCES)
  get_target_property(part_dir ${part} SOURCE_DIR)
  list(TRANSFORM part_sources PREPEND ${part_dir}/)
  add_library(${part}_pic OBJECT ${part_sources})
  foreach(setting DEFINITIONS OPTIONS FEATURES)
    set_property(TARGET ${part}_pic PROPERTY COMPILE_${setting}
                                             $<TARGET_PROPERTY:${part},COMPILE_${setting}>)
  endforeach()
  set_property(TARGET ${part}_pic PROPERTY INCLUDE_DIRECTORIES
                                           $<TARGET_PROPERTY:${part},INCLUDE_DIRECTORIES>)
  target_include_directories(${part}_pic PRIVATE $<TARGET_PROPERTY:PkgConfig::ZSTD,INTERFACE_INCLUDE_DIRECTORIES>)
  set_target_properties(${part}_pic PROPERTIES POSITION_INDEPENDENT_CODE ON
                                               CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
  list(APPEND db_library_objects $<TARGET_OBJECTS:${part}_pic>)
endforeach()

# In the build tree as once installed, a program includes
# <dbshell/engine/DBEngine.h>: include/dbshell links to the sources.
set(DB_BUILD_INCLUDEDIR ${PROJECT_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${DB_BUILD_INCLUDEDIR})
file(CREATE_LINK ${PROJECT_SOURCE_DIR} ${DB_BUILD_INCLUDEDIR}/dbshell SYMBOLIC)

add_library(db_library SHARED ${db_library_objects})
add_library(db_library_static STATIC ${db_library_objects})
foreach(library db_library db_library_static)
  target_include_directories(${library} PUBLIC $<BUILD_INTERFACE:${DB_BUILD_INCLUDEDIR}>
                                               $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${library} PUBLIC cxx_std_20)
endforeach()
# zstd, which the command log compresses with: the shared library links it,
# and a program that links the archive links it too (once installed, the
# CMake package finds it as dbshell::zstd, the .pc names it in
# Requires.private).
target_link_libraries(db_library PRIVATE PkgConfig::ZSTD)
target_link_libraries(db_library_static INTERFACE $<BUILD_INTERFACE:PkgConfig::ZSTD>
                                                  $<INSTALL_INTERFACE:dbshell::zstd>)
set_target_properties(db_library PROPERTIES OUTPUT_NAME dbshell EXPORT_NAME dbshell
                                            VERSION ${DB_ABI_VERSION}.${DB_ABI_REVISION}.0
                                            SOVERSION ${DB_ABI_VERSION})
set_target_properties(db_library_static PROPERTIES OUTPUT_NAME dbshell EXPORT_NAME dbshell_static)
# The library's calls to its own exported functions bind inside it when it is
# linked, never through the PLT to a program's function of the same symbol
# (tests/package/interposing_program.cpp).
target_link_options(db_library PRIVATE LINKER:-Bsymbolic-functions)
# Every symbol the library uses must resolve when it is linked; the
# sanitizers' and the fuzzer's runtimes come only with the executable.
if(NOT DB_SANITIZE AND NOT DB_BUILD_FUZZERS)
  target_link_options(db_library PRIVATE LINKER:--no-undefined)
endif()
add_library(dbshell::dbshell ALIAS db_library)
add_library(dbshell::dbshell_static ALIAS db_library_static)
