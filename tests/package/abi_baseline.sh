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
library=$(find "$1" -maxdepth 1 -name 'libdbshell.so.*.*.*' | head -n 1)
if [[ -z $library ]]; then
  echo "no libdbshell.so.N.N.N in $1" >&2
  exit 1
fi
abidw --headers-dir "$source_dir" --out-file "$source_dir/tests/package/libdbshell.abi" "$library"
echo "$source_dir/tests/package/libdbshell.abi from $library"
