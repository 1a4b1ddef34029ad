#!/bin/bash
# Builds and runs a user's program on the library installed under SYSROOT (an
# unpacked package, or a `DESTDIR=SYSROOT cmake --install` tree), found through
# the dbshell.pc under it, which names its own prefix (/usr for a package):
#   pkg-config     tests/package/pkgconfig_program.cpp with
#                  `pkg-config --cflags --libs dbshell`, linked to the shared
#                  library, and a unit that includes <dbshell/...> headers with
#                  no more than the prefix's include folder on the path;
#   find_package   the example (dbshell::engine) and that program linked to
#                  dbshell::dbshell and to dbshell::dbshell_static, with CMake;
#   helper-names-shared, helper-names-static
#                  tests/package/helper_names_program.cpp, which defines
#                  functions named as the library's internal helpers, linked to
#                  the shared or the static library;
#   user-names-shared, user-names-static
#                  tests/package/user_names_program.cpp, whose own global
#                  equality, Attribute and Tuple are named as the library's:
#                  with the global names it fails to compile at each of them;
#                  with DBSHELL_NO_GLOBAL_NAMES, or defining only a global
#                  equality, it builds and selection keeps its result; with
#                  the library's own symbol of equality defined, the shared
#                  library keeps calling its own and the static link fails.
# Extra arguments go to the compiler (the sanitizer build passes its flags).
set -euo pipefail
if (($# < 4)); then
  echo "usage: $0 pkg-config|find_package|helper-names-shared|helper-names-static|user-names-shared|user-names-static SYSROOT SOURCE_DIR CXX [compiler flags...]" >&2
  exit 2
fi
mode=$1
sysroot=$(realpath "$2")
source_dir=$(realpath "$3")
cxx=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The multiarch and plain library folders first, so that the installed
# system (SYSROOT /, the autopkgtests) is not searched as a whole.
pc_file=
for candidate in "$sysroot"/usr/lib/*/pkgconfig/dbshell.pc "$sysroot"/usr/lib/pkgconfig/dbshell.pc; do
  if [[ -f $candidate ]]; then
    pc_file=$candidate
    break
  fi
done
if [[ -z $pc_file ]]; then
  pc_file=$(find "$sysroot" -name dbshell.pc -path '*/pkgconfig/*' | head -n 1)
fi
if [[ -z $pc_file ]]; then
  echo "no pkgconfig/dbshell.pc under $sysroot"
  exit 1
fi
# The system's own .pc files after it: those the static library requires
# (libzstd).
export PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR=$sysroot
PKG_CONFIG_LIBDIR=$(dirname "$pc_file"):$(pkg-config --variable pc_path pkg-config)
prefix=$sysroot$(sed -n "s/^prefix=//p" "$pc_file")
libdir=$(dirname "$(dirname "$pc_file")")
export LD_LIBRARY_PATH=$libdir
cflags=$(pkg-config --cflags dbshell)
libs=$(pkg-config --libs dbshell)
static_libs=$(pkg-config --static --libs dbshell)

# The listing of Pets that the table program ends with.
hyphens26=--------------------------
hyphens13=-------------
printf '%s\n' "$hyphens26" Pets "$hyphens13" Name "VARCHAR(20)" "" Rex Tom "$hyphens13" \
  "$hyphens13" Age INTEGER "" 3 5 "$hyphens13" "$hyphens26" >"$work/listing"
check_listing() {  # PROGRAM
  "$1" >"$work/out"
  if ! tail -n "$(wc -l <"$work/listing")" "$work/out" | cmp -s - "$work/listing"; then
    echo "$1 does not end with the listing of Pets (- expected, + actual):"
    tail -n "$(wc -l <"$work/listing")" "$work/out" | diff -u "$work/listing" - || true
    exit 1
  fi
}
needs_shared() {  # PROGRAM yes|no
  local needed=no
  if readelf -d "$1" | grep -qF '[libdbshell.so.2]'; then
    needed=yes
  fi
  if [[ $needed != "$2" ]]; then
    echo "$1: needs libdbshell.so.2: $needed, expected $2"
    exit 1
  fi
}

# The link flags of a *-shared or *-static mode, in link, and whether the
# program needs libdbshell.so.2, in shared: for the archive, what it requires
# (--static) as the system has it.
choose_link() {
  if [[ $mode == *-static ]]; then
    read -ra link <<<"$static_libs"
    link=("${link[@]/#-ldbshell/-l:libdbshell.a}")
    shared=no
  else
    read -ra link <<<"$libs"
    shared=yes
  fi
}

case $mode in
  pkg-config)
    # The .pc names no standard (it would lower a C++23 build's) and no
    # folder inside include/dbshell.
    if [[ $cflags == *-std=* || $cflags == *include/dbshell* ]]; then
      echo "pkg-config --cflags dbshell names a standard or include/dbshell: $cflags"
      exit 1
    fi
    # shellcheck disable=SC2086  # the flags are words
    "$cxx" -std=c++20 "$@" -o "$work/program" "$source_dir/tests/package/pkgconfig_program.cpp" \
      $cflags $libs
    needs_shared "$work/program" yes
    check_listing "$work/program"
    # Under C++17 the headers stop at once with an error that names C++20.
    # shellcheck disable=SC2086  # the flags are words
    if "$cxx" -std=c++17 "$@" -fsyntax-only $cflags \
      "$source_dir/tests/package/pkgconfig_program.cpp" 2>"$work/cxx17"; then
      echo "the headers compile under -std=c++17"
      exit 1
    fi
    if ! grep -m1 'error' "$work/cxx17" | grep -qF 'need C++20 or later: compile with -std=c++20'; then
      echo "under -std=c++17 the first error does not name C++20:"
      head -n 5 "$work/cxx17"
      exit 1
    fi
    # Each installed header compiles on its own: none includes a header that
    # was left out.
    while IFS= read -r header; do
      # shellcheck disable=SC2086  # the flags are words
      printf '#include <dbshell/%s>\n' "$header" |
        "$cxx" -std=c++20 "$@" -fsyntax-only $cflags -x c++ - ||
        { echo "the installed header dbshell/$header does not compile alone"; exit 1; }
    done < <(cd "$prefix/include/dbshell" && find . -name '*.h' | sed 's|^\./||' | sort)
    echo "pkg-config: $cflags $libs; each installed header compiles alone; C++17 stops at the #error"
    ;;
  find_package)
    cmake_flags=(-G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx")
    if (($#)); then
      cmake_flags+=("-DCMAKE_CXX_FLAGS=$*" "-DCMAKE_EXE_LINKER_FLAGS=$*")
    fi
    cmake -S "$source_dir/examples" -B "$work/example" "${cmake_flags[@]}" >/dev/null
    cmake --build "$work/example" >/dev/null
    "$work/example/algebra_example" | cmp - "$source_dir/examples/algebra_example.out"
    mkdir "$work/project"
    cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(user LANGUAGES CXX)
find_package(dbshell 1.2 REQUIRED)
add_executable(shared_program "$source_dir/tests/package/pkgconfig_program.cpp")
target_link_libraries(shared_program PRIVATE dbshell::dbshell)
add_executable(static_program "$source_dir/tests/package/pkgconfig_program.cpp")
target_link_libraries(static_program PRIVATE dbshell::dbshell_static)
CMAKE
    cmake -S "$work/project" -B "$work/project/build" "${cmake_flags[@]}" >/dev/null
    cmake --build "$work/project/build" >/dev/null
    needs_shared "$work/project/build/shared_program" yes
    needs_shared "$work/project/build/static_program" no
    check_listing "$work/project/build/shared_program"
    check_listing "$work/project/build/static_program"
    echo "find_package(dbshell): the example (dbshell::engine), dbshell::dbshell and dbshell::dbshell_static build and run"
    ;;
  helper-names-shared | helper-names-static)
    choose_link
    # shellcheck disable=SC2086  # the flags are words
    "$cxx" -std=c++20 "$@" -o "$work/program" "$source_dir/tests/package/helper_names_program.cpp" $cflags \
      "${link[@]}"
    needs_shared "$work/program" "$shared"
    if ! "$work/program" >"$work/out"; then
      cat "$work/out"
      echo "the program with helpers of its own fails"
      exit 1
    fi
    for line in "Syntax error! 1" Rex Tom "the program's syntaxError: its own" \
      "the program's writeOut"; do
      grep -qxF "$line" "$work/out" || {
        cat "$work/out"
        echo "the program's output lacks the line: $line"
        exit 1
      }
    done
    echo "a program defining syntaxError, allocateBlock, freeBlock and writeOut links (${mode#helper-names-}) and keeps its own"
    ;;
  user-names-shared | user-names-static)
    program=$source_dir/tests/package/user_names_program.cpp
    extra=("$@")
    choose_link
    build() {  # NAME [flags...]: the program, built to $work/NAME
      local name=$1
      shift
      # shellcheck disable=SC2086  # the flags are words
      "$cxx" -std=c++20 "$@" -o "$work/$name" "$program" $cflags "${link[@]}" 2>"$work/$name.err"
    }
    # With the global names, each of the program's three definitions is an
    # error of its own, at its line or the next (a declarator on two lines).
    if build conflicting "${extra[@]}"; then
      echo "a program with its own global equality, Attribute and Tuple compiles with the global names"
      exit 1
    fi
    sed -nE 's/^[^:]*user_names_program\.cpp:([0-9]+):[0-9]+: error:.*/\1/p' "$work/conflicting.err" \
      >"$work/error_lines"
    for definition in '^dbshell::Relation equality\(' '^struct Attribute \{' '^using Tuple ='; do
      line=$(grep -nE "$definition" "$program" | cut -d: -f1)
      if ! grep -qxE "$line|$((line + 1))" "$work/error_lines"; then
        echo "no compiler error at the program's definition $definition (line $line):"
        head -n 20 "$work/conflicting.err"
        exit 1
      fi
    done
    for variant in DBSHELL_NO_GLOBAL_NAMES USER_NAMES_FUNCTION_ONLY USER_NAMES_INTERPOSE; do
      if [[ $variant == USER_NAMES_INTERPOSE && $shared == no ]]; then
        continue
      fi
      build "$variant" "${extra[@]}" "-D$variant" || {
        cat "$work/$variant.err"
        echo "the program with -D$variant does not build"
        exit 1
      }
      needs_shared "$work/$variant" "$shared"
      if ! "$work/$variant" >"$work/$variant.out" ||
        ! grep -qxF "selection: 1 row(s), the program's equality called 0 time(s)" \
          "$work/$variant.out"; then
        grep -v '^\(TokenList\|Passing\|Command\|arguments\|;\|\)' "$work/$variant.out" || true
        echo "with -D$variant the library's selection does not keep its result"
        exit 1
      fi
    done
    # The archive's member that defines equality holds the hidden function the
    # library's own calls reach, so a program's definition of equality's
    # symbol is a second one.
    if [[ $shared == no ]]; then
      if build interposing "${extra[@]}" -DUSER_NAMES_INTERPOSE ||
        ! grep -qE 'multiple definition of .dbshell::v2::equality' "$work/interposing.err"; then
        echo "the library's own symbol of equality, defined again, links to the static library:"
        head -n 5 "$work/interposing.err"
        exit 1
      fi
    fi
    echo "a program's own global equality, Attribute and Tuple: errors with the global names," \
      "the library's results kept without them (${mode#user-names-})"
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
