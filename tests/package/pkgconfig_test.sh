#!/bin/bash
# Installs BUILD_DIR under the prefix /usr into a temporary DESTDIR, then
# builds and runs a small program with nothing but `pkg-config --cflags --libs
# dbshell` from there (tests/package/user_programs.sh pkg-config). Extra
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
"$source_dir/tests/package/user_programs.sh" pkg-config "$work/root" "$source_dir" "$cxx" "$@"
