#!/bin/bash
# Runs `lintian --pedantic` on the .changes file in OUT_DIR (left by
# debian_build.sh): any error or warning fails; the informational tags left
# are printed.
set -euo pipefail
if (($# != 1)); then
  echo "usage: $0 OUT_DIR" >&2
  exit 2
fi
mapfile -t changes < <(find "$1" -maxdepth 1 -name '*.changes')
if ((${#changes[@]} != 1)); then
  echo "expected one .changes file in $1, found ${#changes[@]}"
  exit 1
fi
# lintian's own exit status reflects its fail-on setting; the tags decide here.
report=$(lintian --pedantic --display-info --display-experimental --fail-on none \
  "${changes[0]}" 2>&1)
echo "$report"
if grep -qE '^[EW]: ' <<<"$report"; then
  echo "lintian reports errors or warnings"
  exit 1
fi
echo "lintian --pedantic on $(basename "${changes[0]}"): no error, no warning," \
  "$(grep -cE '^[IPX]: ' <<<"$report" || true) other tags"
