#!/bin/bash
# Converts golden expectations written with the whole output to the form that
# run_case.sh compares: each CASE.out without the start-up listing in front.
# A .out that starts with the listing byte for byte loses exactly those bytes;
# one that starts with the first prompt is already converted and stays as it
# is; any other is reported and left alone, and the script then fails.
#
# Usage: tests/golden/strip_listing.sh [CASE.out ...]   (default: every case)
set -euo pipefail
here=$(dirname "$0")
listing=$here/startup-listing.txt
size=$(wc -c <"$listing")
prompt='Enter DBMS Commands: '

if [[ $# -eq 0 ]]; then
  set -- "$here"/*/*.out
fi
status=0
for out in "$@"; do
  if cmp -s -n "$size" "$listing" "$out"; then
    tail -c +"$((size + 1))" "$out" >"$out.stripped"
    mv "$out.stripped" "$out"
    echo "stripped $out"
  elif [[ $(head -c ${#prompt} "$out") == "$prompt" ]]; then
    echo "already stripped $out"
  else
    echo "neither starts with the listing nor with the prompt, left alone: $out" >&2
    status=1
  fi
done
exit $status
