#!/bin/bash
# Writes the ABI baseline tests/package/libdbshell.abi from the shared
# library of BUILD_DIR (a Debug build without sanitizers, as build/dev, the
# only kind the library/abi test compares),
# restricted to the types of the interface's headers. Run it when the ABI
# version was raised, or a compatible addition is accepted, and commit the file.
set -euo pipefail
if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
source_dir=$(realpath "$(dirname "$0")/../..")
# The library of the current ABI version: a build folder may still hold one
# of an earlier version.
abi_version=$(sed -nE 's/^set\(DB_ABI_VERSION ([0-9]+)\)$/\1/p' "$source_dir/cmake/Library.cmake")
if [[ -z $abi_version ]]; then
  echo "no set(DB_ABI_VERSION N) in $source_dir/cmake/Library.cmake" >&2
  exit 1
fi
library=$(find "$1" -maxdepth 1 -name "libdbshell.so.$abi_version.*.*" | sort -V | tail -n 1)
if [[ -z $library ]]; then
  echo "no libdbshell.so.$abi_version.N.N in $1" >&2
  exit 1
fi
abidw --headers-dir "$source_dir" --out-file "$source_dir/tests/package/libdbshell.abi" "$library"
echo "$source_dir/tests/package/libdbshell.abi from $library"
