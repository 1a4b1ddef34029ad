#!/bin/bash
# Builds the Debian source and binary packages of SOURCE_DIR as README.md
# says, in a copy of its sources (the files git knows of, or the whole tree
# outside build/ when it is no git checkout): the upstream tarball by
# tools/make_dist.sh, then `dpkg-buildpackage -us -uc -sa`. Leaves in OUT_DIR the
# .changes file, the source package, the packages, the build log and, in
# OUT_DIR/root, the three packages unpacked (the debug symbols' aside). The package checks run on
# what it leaves.
set -euo pipefail
if (($# != 2)); then
  echo "usage: $0 SOURCE_DIR OUT_DIR" >&2
  exit 2
fi
source_dir=$(realpath "$1")
out=$2
rm -rf "$out"
mkdir -p "$out/src"
out=$(realpath "$out")

if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$out/src"
else
  tar -C "$source_dir" --exclude=./build -cf - . | tar -xf - -C "$out/src"
fi

jobs=$(nproc)
if ! "$out/src/tools/make_dist.sh" "$out/src" "$out" >"$out/build.log" 2>&1 ||
  ! (cd "$out/src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -sa) \
  >>"$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log"
  echo "dpkg-buildpackage failed; the whole log is $out/build.log"
  exit 1
fi
mkdir "$out/root"
for deb in "$out"/*.deb; do
  if [[ $deb != *-dbgsym_* ]]; then
    dpkg-deb -x "$deb" "$out/root"
  fi
done
rm -rf "$out/src"
ls "$out"
