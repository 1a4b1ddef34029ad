#!/bin/bash
# Compares the ABI of LIBRARY (the built libdbshell.so) with BASELINE (an
# abidw dump, tests/package/libdbshell.abi) by libabigail's abidiff, over the
# types of the headers in INCLUDE_DIR. Any change that can break a program
# built against the baseline (a class's layout, a removed or changed symbol)
# fails, unless the SONAME differs from the baseline's: a new ABI version.
# Symbols only added pass.
set -uo pipefail
if (($# != 3)); then
  echo "usage: $0 LIBRARY BASELINE INCLUDE_DIR" >&2
  exit 2
fi
library=$1
baseline=$2
include_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

soname=$(readelf -d "$library" | sed -nE 's/.*\(SONAME\).*\[(.*)\]$/\1/p')
baseline_soname=$(sed -nE 's/.*<abi-corpus .*soname=.([^"'\'']*).*/\1/p' "$baseline" | head -n 1)
if [[ -z $soname || -z $baseline_soname ]]; then
  echo "no SONAME found: library '$soname', baseline '$baseline_soname'"
  exit 1
fi
abidw --headers-dir "$include_dir" --out-file "$work/current.abi" "$library" || {
  echo "abidw cannot read $library"
  exit 1
}
abidiff --no-added-syms --headers-dir2 "$include_dir" "$baseline" "$work/current.abi" \
  >"$work/report"
status=$?
# abidiff's status: bit 1 an error, bit 2 a usage error, bit 4 an ABI change,
# bit 8 an incompatible one.
if ((status & 3)); then
  cat "$work/report"
  echo "abidiff failed (status $status)"
  exit 1
fi
if ((status & 12)); then
  cat "$work/report"
  if [[ $soname != "$baseline_soname" ]]; then
    echo "the ABI changed, and the SONAME with it ($baseline_soname -> $soname):" \
      "regenerate the baseline (tests/package/abi_baseline.sh)"
    exit 0
  fi
  echo "the ABI of $soname changed against the baseline: raise DB_ABI_VERSION" \
    "(cmake/Library.cmake), or undo the change"
  exit 1
fi
echo "$soname: ABI as in the baseline (abidiff)"
