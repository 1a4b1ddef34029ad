#!/bin/bash
# Writes the upstream tarball OUT_DIR/dbshell_VERSION.orig.tar.gz of the tree
# at SOURCE_DIR (default: this checkout; OUT_DIR default: the folder above
# it): the files git tracks (or, outside a git checkout, every file but
# build/ and .git/), without debian/, under dbshell-VERSION/, VERSION being
# the project's (CMakeLists.txt). Reproducible: names sorted, owner root,
# every time stamp that of the last commit (or SOURCE_DATE_EPOCH), gzip
# without a name or time.
set -euo pipefail
source_dir=$(realpath "${1:-$(dirname "$0")/..}")
out_dir=$(realpath "${2:-$source_dir/..}")
version=$(sed -nE 's/^ +VERSION ([0-9.]+)$/\1/p' "$source_dir/CMakeLists.txt" | head -n 1)
if [[ -z $version ]]; then
  echo "no project VERSION in $source_dir/CMakeLists.txt" >&2
  exit 1
fi
# A git checkout of its own (a copy inside another checkout's build/ is not).
if [[ $(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) == "$source_dir" ]]; then
  list() { git -C "$source_dir" ls-files -z --cached; }
  epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
else
  list() { (cd "$source_dir" && find . -path ./build -prune -o -path ./.git -prune -o \
    \( -type f -o -type l \) -printf '%P\0'); }
  epoch=${SOURCE_DATE_EPOCH:-$(stat -c %Y "$source_dir/CMakeLists.txt")}
fi
tarball=$out_dir/dbshell_$version.orig.tar.gz
files=$(list | tr '\0' '\n' | grep -vc '^debian/' || true)
if ((files == 0)); then
  echo "no file to put into the tarball under $source_dir" >&2
  exit 1
fi
list | grep -zv '^debian/' |
  tar -C "$source_dir" --null -T - --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$epoch" --transform="s|^|dbshell-$version/|" -cf - | gzip -n -9 >"$tarball"
echo "$tarball"
