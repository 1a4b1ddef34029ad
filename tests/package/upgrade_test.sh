#!/bin/bash
# Installs the Debian packages in NEW_DIR (left by debian_build.sh) with dpkg
# into scratch roots over those of earlier releases, built once from the
# repository's history into CACHE_DIR and kept there:
#   1.1.0    the single package `dbshell` (commit b52f745, made by CPack),
#            which held the headers, the static library, the pkg-config file
#            and the CMake package that libdbshell-dev holds now;
#   1.2.0-1  dbshell, libdbshell1 and libdbshell-dev (commit 6fc7f6e).
# Each upgrade must succeed, leave each file to the package that ships it
# now, keep libdbshell1 beside libdbshell2 (their files differ), and purge
# clean. The scratch roots have no dependencies, so dpkg runs with
# --force-depends.
set -euo pipefail
if (($# != 3)); then
  echo "usage: $0 NEW_DIR CACHE_DIR SOURCE_DIR" >&2
  exit 2
fi
new=$(realpath "$1")
mkdir -p "$2"
cache=$(realpath "$2")
source_dir=$(realpath "$3")
# shellcheck source=tests/package/scratch_root.sh
source "$source_dir/tests/package/scratch_root.sh"
arch=$(dpkg --print-architecture)

# The old releases come from the repository's history; a checkout without
# it (a shallow clone, a tarball) cannot build them.
for commit in b52f745 6fc7f6e; do
  if ! git -C "$source_dir" cat-file -e "$commit^{commit}" 2>/dev/null; then
    echo "SKIPPED: commit $commit, an earlier release, is not in this checkout's history"
    exit 77
  fi
done

# The old packages, built once from the commits' trees (git archive).
old_tree() {  # COMMIT DIR
  rm -rf "$2"
  mkdir -p "$2"
  git -C "$source_dir" archive "$1" | tar -xf - -C "$2"
}
if ! compgen -G "$cache/1.1.0/dbshell_1.1.0_*.deb" >/dev/null; then
  echo "building the 1.1.0 package (once, into $cache/1.1.0)"
  old_tree b52f745 "$cache/src-1.1.0"
  {
    cmake -S "$cache/src-1.1.0" -B "$cache/build-1.1.0" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DDB_BUILD_TESTS=OFF -DDB_BUILD_BENCHMARKS=OFF -DDB_BUILD_EXAMPLES=OFF &&
      cmake --build "$cache/build-1.1.0" -j "$(nproc)" &&
      (cd "$cache/build-1.1.0" && cpack -G DEB)
  } >"$cache/build-1.1.0.log" 2>&1 || {
    tail -n 30 "$cache/build-1.1.0.log"
    echo "cannot build the 1.1.0 package"
    exit 1
  }
  mkdir -p "$cache/1.1.0"
  mv "$cache"/build-1.1.0/dbshell_1.1.0_*.deb "$cache/1.1.0/"
  rm -rf "$cache/src-1.1.0" "$cache/build-1.1.0"
fi
if ! compgen -G "$cache/1.2.0-1/libdbshell1_1.2.0-1_*.deb" >/dev/null; then
  echo "building the 1.2.0-1 packages (once, into $cache/1.2.0-1)"
  old_tree 6fc7f6e "$cache/src-1.2.0/dbshell"
  (cd "$cache/src-1.2.0/dbshell" &&
    DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b) \
    >"$cache/build-1.2.0-1.log" 2>&1 || {
    tail -n 30 "$cache/build-1.2.0-1.log"
    echo "cannot build the 1.2.0-1 packages"
    exit 1
  }
  mkdir -p "$cache/1.2.0-1"
  mv "$cache"/src-1.2.0/*.deb "$cache/1.2.0-1/"
  rm -rf "$cache/src-1.2.0"
fi

new_debs=()
for deb in "$new"/*_"$arch".deb; do
  [[ $deb == *-dbgsym_* ]] || new_debs+=("$deb")
done
((${#new_debs[@]} == 3)) || { echo "expected 3 packages in $new, found ${#new_debs[@]}"; exit 1; }
dev_debs=()
for deb in "${new_debs[@]}"; do
  [[ $(basename "$deb") != dbshell_* ]] && dev_debs+=("$deb")
done
new_lib=$(basename -a "${new_debs[@]}" | grep -o '^libdbshell[0-9]*' | grep -v '^libdbshell$' | head -n 1)

owner() {  # ROOT FILE: the package that owns FILE
  dpkg --root="$1" -S "$2" 2>/dev/null | sed 's/:.*//' | head -n 1
}
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# Over 1.1.0: its development files pass to libdbshell-dev, installed first
# (unpacked) on its own with its library, as `apt-get install libdbshell-dev`
# would with dbshell 1.1.0 still there (apt passes --auto-deconfigure, so that
# the package it Breaks is deconfigured), then the rest installed.
root=$work/from-1.1.0
scratch_root "$root"
if ! dpkg_in "$root" -i "$cache"/1.1.0/dbshell_1.1.0_*.deb; then
  cat "$work/dpkg.log"
  fail "cannot install the 1.1.0 package"
elif ! dpkg_in "$root" --auto-deconfigure --unpack "${dev_debs[@]}" ||
  ! dpkg_in "$root" -i "${new_debs[@]}" || ! dpkg_in "$root" --configure -a ||
  [[ $(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${db:Status-Abbrev}' dbshell) != "ii " ]]; then
  cat "$work/dpkg.log"
  fail "installing the new packages over 1.1.0 fails"
else
  for file in /usr/include/dbshell/engine/DBEngine.h /usr/include/dbshell/storage/Relation.h; do
    [[ $(owner "$root" "$file") == libdbshell-dev ]] ||
      fail "after the upgrade from 1.1.0, $file belongs to '$(owner "$root" "$file")'"
  done
  [[ -x $root/usr/bin/dbshell ]] || fail "after the upgrade from 1.1.0 there is no usr/bin/dbshell"
  dpkg_in "$root" --purge dbshell libdbshell-dev "$new_lib" || fail "cannot purge after 1.1.0"
  left=$(left_behind "$root")
  [[ -z $left ]] || fail "purged after the upgrade from 1.1.0, files are left: $(tr '\n' ' ' <<<"$left")"
fi

# Over 1.2.0-1: libdbshell1 stays beside the new library until removed.
: >"$work/dpkg.log"
root=$work/from-1.2.0-1
scratch_root "$root"
if ! dpkg_in "$root" -i "$cache"/1.2.0-1/dbshell_1.2.0-1_*.deb \
  "$cache"/1.2.0-1/libdbshell1_1.2.0-1_*.deb "$cache"/1.2.0-1/libdbshell-dev_1.2.0-1_*.deb; then
  cat "$work/dpkg.log"
  fail "cannot install the 1.2.0-1 packages"
elif ! dpkg_in "$root" -i "${new_debs[@]}"; then
  cat "$work/dpkg.log"
  fail "upgrading the 1.2.0-1 packages fails"
else
  [[ -e $root/usr/lib/$triplet/libdbshell.so.1 ]] || fail "the upgrade removed libdbshell.so.1"
  [[ $(owner "$root" "/usr/lib/$triplet/libdbshell.so") == libdbshell-dev ]] ||
    fail "after the upgrade from 1.2.0-1, libdbshell.so belongs to another package"
  target=$(readlink "$root/usr/lib/$triplet/libdbshell.so")
  [[ $target == libdbshell.so.${new_lib#libdbshell}* ]] ||
    fail "after the upgrade libdbshell.so links to $target, not to $new_lib's library"
  dpkg_in "$root" --purge libdbshell1 || fail "cannot remove libdbshell1 after the upgrade"
  dpkg_in "$root" --purge dbshell libdbshell-dev "$new_lib" || fail "cannot purge after 1.2.0-1"
  left=$(left_behind "$root")
  [[ -z $left ]] || fail "purged after the upgrade from 1.2.0-1, files are left: $(tr '\n' ' ' <<<"$left")"
fi

if ((status == 0)); then
  echo "installed over 1.1.0 and over 1.2.0-1 ($(basename -a "${new_debs[@]}" | tr '\n' ' ')), purged clean"
fi
exit "$status"
