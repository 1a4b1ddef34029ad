#!/bin/bash
# Installs the project from BUILD_DIR into a temporary prefix, builds the
# example against the installed CMake package, runs it, and compares its
# output with examples/algebra_example.out. Extra arguments go to the
# example's configure step (the sanitizer build passes its flags).
set -euo pipefail
if (($# < 2)); then
  echo "usage: $0 BUILD_DIR SOURCE_DIR [cmake options for the example...]" >&2
  exit 2
fi
build_dir=$(realpath "$1")
source_dir=$(realpath "$2")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/dbshell"
# The headers live in a folder of the project's own, not loose in include/.
test -f "$work/prefix/include/dbshell/engine/DBEngine.h"
if [[ -e $work/prefix/include/engine || -e $work/prefix/include/storage ||
      -e $work/prefix/include/language ]]; then
  echo "headers installed outside include/dbshell"
  exit 1
fi
cmake -S "$source_dir/examples" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  "$@" >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/algebra_example" >"$work/out"
if ! cmp -s "$source_dir/examples/algebra_example.out" "$work/out"; then
  echo "example output differs (- expected, + actual):"
  diff -u "$source_dir/examples/algebra_example.out" "$work/out"
  exit 1
fi
echo "installed package builds and runs the example"
