#!/bin/bash
# Checks the Debian packages in OUT_DIR (left by debian_build.sh): their
# names, control fields and files; the library's SONAME; every shipped binary
# stripped, its debug symbols in a -dbgsym package, and hardened; and the
# unpacked shell, which must run a short script exactly as the shell of
# BUILD_DIR does, with the manual page of VERSION; and that dpkg installs and
# purges them without a file left behind.
set -euo pipefail
if (($# != 4)); then
  echo "usage: $0 OUT_DIR SOURCE_DIR VERSION BUILD_DIR" >&2
  exit 2
fi
out=$(realpath "$1")
source_dir=$(realpath "$2")
version=$3
build_dir=$(realpath "$4")
root=$out/root
# shellcheck source=tests/package/scratch_root.sh
source "$source_dir/tests/package/scratch_root.sh"

arch=$(dpkg --print-architecture)
# The Debian revision of VERSION, from the changelog; the ABI version from
# the library's SONAME rule (cmake/Library.cmake).
debian_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
[[ $debian_version == "$version"-* ]] || fail "debian/changelog is at $debian_version, not $version-N"
abi=$(sed -nE 's/^set\(DB_ABI_VERSION ([0-9]+)\)$/\1/p' "$source_dir/cmake/Library.cmake")
abi_revision=$(sed -nE 's/^set\(DB_ABI_REVISION ([0-9]+)\)$/\1/p' "$source_dir/cmake/Library.cmake")
lib=libdbshell$abi
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=/usr/lib/$triplet
for package in dbshell $lib libdbshell-dev dbshell-dbgsym $lib-dbgsym; do
  [[ -f $out/${package}_${debian_version}_${arch}.deb ]] || fail "no ${package}_${debian_version}_${arch}.deb"
done
((status == 0)) || exit 1
deb() { echo "$out/${1}_${debian_version}_${arch}.deb"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }

# Control fields.
expect_field() {  # PACKAGE FIELD VALUE
  [[ $(field "$1" "$2") == "$3" ]] || fail "$1: $2 is '$(field "$1" "$2")', not '$3'"
}
expect_field dbshell Section database
expect_field "$lib" Section libs
expect_field libdbshell-dev Section libdevel
expect_field "$lib" Multi-Arch same
expect_field libdbshell-dev Multi-Arch same
for package in dbshell "$lib" libdbshell-dev; do
  expect_field "$package" Version "$debian_version"
  [[ $(field "$package" Maintainer) =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] ||
    fail "$package: Maintainer is not 'name <address>'"
done
grep -qF "$lib (= $debian_version)" <<<"$(field libdbshell-dev Depends)" ||
  fail "libdbshell-dev does not depend on $lib (= $debian_version): $(field libdbshell-dev Depends)"
# The development files were dbshell's up to 1.1.0.
for relation in Breaks Replaces; do
  expect_field libdbshell-dev "$relation" "dbshell (<< 1.2.0-1~)"
done
for library in libedit2 libstdc++6; do
  tr ',|' '\n' <<<"$(field dbshell Depends)" | awk 'NF { print $1 }' | grep -qxF "$library" ||
    fail "dbshell does not depend on $library: $(field dbshell Depends)"
done
# Under the MIT licence: nothing GPL-only such as GNU readline.
if grep -q 'libreadline' <<<"$(field dbshell Depends)"; then
  fail "dbshell depends on GNU readline: $(field dbshell Depends)"
fi

# The files each package must hold, and no more than the rest of /usr.
list() { dpkg-deb -c "$(deb "$1")" | awk '{ print $6 }' | sed 's|^\./|/|; /\/$/d'; }
expect_files() {  # PACKAGE FILE...
  local package=$1
  shift
  list "$package" >"$work/files"
  for file in "$@"; do
    grep -qxF "$file" "$work/files" || fail "$package lacks $file"
  done
  if grep -v '^/usr/' "$work/files" | grep -q .; then
    fail "$package holds files outside /usr: $(grep -v '^/usr/' "$work/files" | tr '\n' ' ')"
  fi
  if grep -q '/LICENSE$' "$work/files"; then
    fail "$package ships LICENSE beside its copyright file"
  fi
}
expect_files dbshell /usr/bin/dbshell /usr/share/man/man1/dbshell.1.gz \
  /usr/share/doc/dbshell/copyright /usr/share/doc/dbshell/changelog.Debian.gz
so_file=libdbshell.so.$abi.$abi_revision.0
expect_files "$lib" "$libdir/libdbshell.so.$abi" "$libdir/$so_file" "/usr/share/doc/$lib/copyright"
# The internal headers, as the install names them (DB_INTERNAL_HEADERS).
mapfile -t internal_headers < <(sed -n '/^set(DB_INTERNAL_HEADERS/,/)/p' \
  "$source_dir/cmake/Install.cmake" | tr ' ()' '\n\n\n' | grep '\.h$')
((${#internal_headers[@]})) || fail "no DB_INTERNAL_HEADERS in cmake/Install.cmake"
headers=()
while IFS= read -r header; do
  headers+=("/usr/include/dbshell/$header")
done < <(cd "$source_dir" && find storage engine language -name '*.h' | sort |
  grep -vxF "${internal_headers[@]/#/-e}")
doc=/usr/share/doc/libdbshell-dev
expect_files libdbshell-dev "$libdir/libdbshell.so" "$libdir/libdbshell.a" \
  "$doc/LIBRARY.md" "$doc/README.Debian" "$doc/examples/algebra_example.cpp" \
  "$doc/examples/CMakeLists.txt" "$doc/examples/algebra_example.out" \
  "$libdir/pkgconfig/dbshell.pc" "$libdir/cmake/dbshell/dbshellConfig.cmake" \
  "$libdir/cmake/dbshell/dbshellConfigVersion.cmake" "$libdir/cmake/dbshell/dbshellTargets.cmake" \
  "${headers[@]}"
if list "$lib" | grep -q '/usr/include/\|\.a$\|\.so$'; then
  fail "$lib holds development files"
fi
# The internal headers stay out: their functions are hidden in the library.
for internal in "${internal_headers[@]}"; do
  if list libdbshell-dev | grep -qxF "/usr/include/dbshell/$internal"; then
    fail "libdbshell-dev installs the internal header $internal"
  fi
done
grep -qx 'prefix=/usr' "$root$libdir/pkgconfig/dbshell.pc" || fail "dbshell.pc does not name the prefix /usr"

# The library's SONAME; the shipped binaries stripped of their debug
# information, which the -dbgsym packages hold under the same build IDs.
soname=$(readelf -d "$root$libdir/$so_file" | sed -nE 's/.*\(SONAME\).*\[(.*)\]$/\1/p')
[[ $soname == "libdbshell.so.$abi" ]] || fail "the library's SONAME is '$soname', not libdbshell.so.$abi"
[[ $(readlink "$root$libdir/libdbshell.so.$abi") == "$so_file" ]] ||
  fail "libdbshell.so.$abi does not link to $so_file"
mkdir "$work/dbgsym"
dpkg-deb -x "$(deb dbshell-dbgsym)" "$work/dbgsym"
dpkg-deb -x "$(deb "$lib-dbgsym")" "$work/dbgsym"
for binary in /usr/bin/dbshell "$libdir/$so_file"; do
  if readelf -S "$root$binary" | grep -qE '\.debug_|\.symtab'; then
    fail "$binary is not stripped"
  fi
  id=$(readelf -n "$root$binary" | sed -nE 's/.*Build ID: ([0-9a-f]+)$/\1/p')
  [[ -n $id && -f $work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug ]] ||
    fail "no debug symbols for $binary (build ID '$id') in the -dbgsym packages"
done
if readelf -S "$root$libdir/libdbshell.a" | grep -q '\.debug_'; then
  fail "libdbshell.a keeps its debug information"
fi

# Hardened: PIE, stack protector, RELRO and bind-now, from Debian's build
# flags. hardening-check's fortify test gives a false alarm when every call
# to a fortifiable function is proven safe at compile time, as here, so the
# compile lines are checked for the flag instead; its control-flow test fails
# for Debian's own binaries of this release too (no CET in the toolchain).
if ! hardening-check --nofortify --nocfprotection "$root/usr/bin/dbshell" \
  "$root$libdir/$so_file" >"$work/hardening"; then
  cat "$work/hardening"
  fail "hardening-check fails"
fi
compiles=$(grep -cE '/c\+\+ .* -c ' "$out/build.log" || true)
fortified=$(grep -E '/c\+\+ .* -c ' "$out/build.log" | grep -c -- '-D_FORTIFY_SOURCE=[23] ' || true)
if ((compiles == 0 || fortified != compiles)); then
  fail "$fortified of $compiles compile commands in the package build define _FORTIFY_SOURCE"
fi

# The unpacked shell on a short script, against the shell of the build.
cat >"$work/script.in" <<'SCRIPT'
CREATE TABLE Pets ( Name VARCHAR(20) , Age INTEGER ) ;
INSERT INTO Pets VALUES FROM ( "Rex" , 3 ) ;
SHOW Pets ;
SAVE pets ;
SCRIPT
mkdir "$work/packaged" "$work/built"
(cd "$work/packaged" && "$root/usr/bin/dbshell" <../script.in >out) ||
  fail "packaged shell ends with status $?"
(cd "$work/built" && "$build_dir/dbshell" <../script.in >out) || fail "built shell ends with status $?"
cmp "$work/packaged/out" "$work/built/out" || fail "packaged and built shell print differently"
cmp "$work/script.in" "$work/packaged/pets.txt" || fail "packaged shell saved another log"
grep -qxF Rex "$work/packaged/out" || fail "packaged shell does not list the table it made"
gzip -dc "$root/usr/share/man/man1/dbshell.1.gz" | grep -q "^\\.TH DBSHELL 1 .*\"dbshell $version\"" ||
  fail "the packaged manual page is not that of version $version"

# Installed into a scratch root of their own (without their dependencies,
# which that root lacks) and purged again: no file is left behind.
scratch=$work/installed
scratch_root "$scratch"
if ! dpkg_in "$scratch" -i "$(deb dbshell)" "$(deb "$lib")" "$(deb libdbshell-dev)"; then
  cat "$work/dpkg.log"
  fail "dpkg cannot install the packages into a scratch root"
elif [[ ! -x $scratch/usr/bin/dbshell || ! -e $scratch$libdir/libdbshell.so ]]; then
  fail "the installed scratch root lacks usr/bin/dbshell or libdbshell.so"
elif ! dpkg_in "$scratch" --purge dbshell libdbshell-dev "$lib"; then
  cat "$work/dpkg.log"
  fail "dpkg cannot purge the packages from the scratch root"
else
  left=$(left_behind "$scratch")
  [[ -z $left ]] || fail "purging the packages leaves: $(tr '\n' ' ' <<<"$left")"
fi

if ((status == 0)); then
  for package in dbshell "$lib" libdbshell-dev; do
    echo "$package: Installed-Size $(field "$package" Installed-Size) KiB, Depends: $(field "$package" Depends)"
  done
  echo "fields, ${#headers[@]} headers and the other files, SONAME $soname, stripping, debug symbols, hardening, the shell, and install and purge checked"
fi
exit "$status"
