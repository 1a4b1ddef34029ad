#!/bin/bash
# Installs BUILD_DIR under the prefix /usr into a temporary DESTDIR, then
# builds and runs a small program with nothing but `pkg-config --cflags --libs
# dbshell` from there (tests/package/user_programs.sh pkg-config), and the
# program whose own global names are the library's, linked to the shared and
# to the static library (user-names-shared, user-names-static). Extra
# arguments go to the compiler (the sanitizer build passes its flags).
set -euo pipefail
if (($# < 3)); then
  echo "usage: $0 BUILD_DIR SOURCE_DIR CXX [compiler flags...]" >&2
  echo "  BUILD_DIR is a built tree, SOURCE_DIR the project's sources, CXX a C++20 compiler" >&2
  exit 2
fi
build_dir=$(realpath "$1")
source_dir=$(realpath "$2")
cxx=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

DESTDIR=$work/root cmake --install "$build_dir" --prefix /usr >/dev/null
for mode in pkg-config user-names-shared user-names-static; do
  "$source_dir/tests/package/user_programs.sh" "$mode" "$work/root" "$source_dir" "$cxx" "$@"
done
