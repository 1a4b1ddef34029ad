#!/bin/bash
# Installs BUILD_DIR into a temporary prefix, then compiles and links a small
# program with nothing but `pkg-config --cflags --libs dbshell` from that
# prefix, runs it and checks the table listing it ends with. The archives are
# static and the program calls the language alone, so a library listed before
# one it depends on fails the link. Extra arguments go to the compiler (the
# sanitizer build passes its flags).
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

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
pc_file=$(find "$work/prefix" -name dbshell.pc -path '*/pkgconfig/*')
if [[ -z $pc_file ]]; then
  echo "no pkgconfig/dbshell.pc installed"
  exit 1
fi
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc_file")
flags=$(pkg-config --cflags --libs dbshell)
echo "pkg-config --cflags --libs dbshell: $flags"
# shellcheck disable=SC2086  # the flags are words
"$cxx" -std=c++20 "$@" -o "$work/program" "$source_dir/tests/package/pkgconfig_program.cpp" $flags
"$work/program" >"$work/out"
hyphens26=--------------------------
hyphens13=-------------
printf '%s\n' "$hyphens26" Pets "$hyphens13" Name "VARCHAR(20)" "" Rex Tom "$hyphens13" \
  "$hyphens13" Age INTEGER "" 3 5 "$hyphens13" "$hyphens26" >"$work/expected"
if ! tail -n "$(wc -l <"$work/expected")" "$work/out" | cmp -s - "$work/expected"; then
  echo "the program's output does not end with the listing of Pets (- expected, + actual):"
  tail -n "$(wc -l <"$work/expected")" "$work/out" | diff -u "$work/expected" - || true
  exit 1
fi
echo "a program built with pkg-config against the installed prefix runs"
