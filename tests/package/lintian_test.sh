#!/bin/bash
# Runs `lintian -I -E --pedantic` on the .changes file in OUT_DIR (left by
# debian_build.sh), which must name the source package as well as the
# binaries: any error or warning fails; the other tags left are printed
# (debian/*lintian-overrides says why each overridden one stays).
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
if ! grep -qE ' dbshell_[^ ]+\.dsc$' "${changes[0]}" ||
  ! grep -qE ' dbshell_[^ ]+\.orig\.tar\.gz$' "${changes[0]}"; then
  echo "$(basename "${changes[0]}") names no source package (.dsc and .orig.tar.gz)"
  exit 1
fi
# lintian's own exit status reflects its fail-on setting; the tags decide here.
report=$(lintian -I -E --pedantic --fail-on none \
  "${changes[0]}" 2>&1)
echo "$report"
if grep -qE '^[EW]: ' <<<"$report"; then
  echo "lintian reports errors or warnings"
  exit 1
fi
echo "lintian --pedantic on $(basename "${changes[0]}"): no error, no warning," \
  "$(grep -cE '^[IPX]: ' <<<"$report" || true) other tags"
