#!/bin/bash
# Builds the Debian package of BUILD_DIR with `cpack -G DEB` into a temporary
# folder and checks it: its control fields, a dependency for every shared
# library the shell needs, the files it must hold (every library header among
# them), the unpacked shell, which must run a short script exactly as the
# shell of the build does, and the unpacked pkg-config file, with which CXX
# (and the flags after it) must build a program on the unpacked libraries.
set -euo pipefail
if (($# < 4)); then
  echo "usage: $0 BUILD_DIR SOURCE_DIR VERSION CXX [compiler flags...]" >&2
  echo "  BUILD_DIR is a configured and built tree, SOURCE_DIR the project's sources" >&2
  exit 2
fi
build_dir=$(realpath "$1")
source_dir=$(realpath "$2")
version=$3
cxx=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "$*"
  status=1
}

if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
mapfile -t debs < <(find "$work/pkg" -maxdepth 1 -name '*.deb')
if ((${#debs[@]} != 1)); then
  fail "expected one .deb, found ${#debs[@]}"
  exit 1
fi
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "dbshell_${version}_${arch}.deb" ]] ||
  fail "package file is $(basename "$deb"), not dbshell_${version}_${arch}.deb"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == dbshell ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), not $version"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer is not 'name <address>': $(field Maintainer)"
[[ -n $(field Description) ]] || fail "no Description"
depends=$(field Depends)
# The package names in Depends, one per line, alternatives included.
depends_names=$(tr ',|' '\n' <<<"$depends" | awk 'NF { print $1 }')

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
shell="$work/root/usr/bin/dbshell"
[[ -x $shell ]] || fail "no executable usr/bin/dbshell"

# Each shared library the shell needs comes from a package that Depends names.
while read -r soname; do
  path=$(ldd "$shell" | awk -v so="$soname" '$1 == so && $3 ~ /^\// { print $3 }')
  if [[ -z $path ]]; then
    fail "ldd does not resolve $soname"
    continue
  fi
  owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null ||
    dpkg -S "/$(basename "$path")" 2>/dev/null | grep "/$soname\$" | head -n 1 || true)
  owner=${owner%%:*}
  if [[ -z $owner ]]; then
    fail "no package owns $path ($soname)"
  elif ! grep -qxF "$owner" <<<"$depends_names"; then
    fail "Depends ($depends) lacks $owner, which provides $soname"
  fi
done < <(readelf -d "$shell" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]$/\1/p')

# The package is under the MIT licence: nothing GPL-only such as GNU readline.
if grep -q '^libreadline' <<<"$depends_names"; then
  fail "Depends names GNU readline: $depends"
fi

# The files a user and a developer get.
dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$work/files"
expected=(/usr/bin/dbshell /usr/share/man/man1/dbshell.1.gz /usr/lib/pkgconfig/dbshell.pc
          /usr/lib/cmake/dbshell/dbshellConfig.cmake
          /usr/lib/cmake/dbshell/dbshellConfigVersion.cmake
          /usr/lib/cmake/dbshell/dbshellTargets.cmake /usr/share/doc/dbshell/LICENSE
          /usr/share/doc/dbshell/copyright
          /usr/share/doc/dbshell/CHANGELOG.md)
for library in storage engine language; do
  expected+=("/usr/lib/libdbshell_$library.a")
done
while IFS= read -r header; do
  expected+=("/usr/include/dbshell/$header")
done < <(cd "$source_dir" && find storage engine language -name '*.h' | sort)
for file in "${expected[@]}"; do
  grep -qxF "$file" "$work/files" || fail "package lacks $file"
done
if grep -v '^/usr/' "$work/files" | grep -q .; then
  fail "package holds files outside /usr: $(grep -v '^/usr/' "$work/files" | tr '\n' ' ')"
fi
grep -qx 'prefix=/usr' "$work/root/usr/lib/pkgconfig/dbshell.pc" ||
  fail "dbshell.pc does not name the prefix /usr"
gzip -dc "$work/root/usr/share/man/man1/dbshell.1.gz" | grep -q "^\\.TH DBSHELL 1 .*\"dbshell $version\"" ||
  fail "the packaged manual page is not that of version $version"

# The unpacked shell on a short script, against the shell of the build.
cat >"$work/script.in" <<'SCRIPT'
CREATE TABLE Pets ( Name VARCHAR(20) , Age INTEGER ) ;
INSERT INTO Pets VALUES FROM ( "Rex" , 3 ) ;
SHOW Pets ;
SAVE pets ;
SCRIPT
mkdir "$work/packaged" "$work/built"
(cd "$work/packaged" && "$shell" <../script.in >out) || fail "packaged shell ends with status $?"
(cd "$work/built" && "$build_dir/dbshell" <../script.in >out) || fail "built shell ends with status $?"
cmp "$work/packaged/out" "$work/built/out" || fail "packaged and built shell print differently"
cmp "$work/script.in" "$work/packaged/pets.txt" || fail "packaged shell saved another log"
if ! grep -qxF 'Rex' "$work/packaged/out" || ! grep -qxF 'Pets' "$work/packaged/out"; then
  fail "packaged shell does not list the table it made"
fi

# The packaged pkg-config file names /usr; the sysroot puts the unpacked tree
# in front of its paths.
flags=$(PKG_CONFIG_SYSROOT_DIR="$work/root" PKG_CONFIG_LIBDIR="$work/root/usr/lib/pkgconfig" \
  pkg-config --cflags --libs dbshell)
# shellcheck disable=SC2086  # the flags are words
if ! "$cxx" -std=c++20 "$@" -o "$work/program" "$source_dir/tests/package/pkgconfig_program.cpp" \
  $flags; then
  fail "no program builds with the packaged pkg-config file ($flags)"
elif ! "$work/program" | grep -qxF 'Tom'; then
  fail "the program built on the packaged libraries does not list its table"
fi

if ((status == 0)); then
  echo "$(basename "$deb"): fields, dependencies ($depends), ${#expected[@]} files and the shell checked"
fi
exit "$status"
