#!/bin/bash
# Checks the C++ sources: clang-format on every tracked header and source, then
# clang-tidy on the product sources and on the tests, benchmarks, examples and fuzz
# targets that the build compiles. Any finding fails the run.
#
# Usage: tools/lint.sh [BUILD_DIR]   (default build/lint)
# BUILD_DIR gives the compile commands; one without compile_commands.json is
# configured here first (a configure only, nothing is built).
# The format is that of clang-format 14; other versions may disagree.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: tools/lint.sh [BUILD_DIR]   (default build/lint)"
case ${1:-} in
  -h | --help)
    echo "$usage"
    exit 0
    ;;
esac
if (($# > 1)); then
  echo "$usage" >&2
  exit 2
fi
if (($# == 0)); then
  echo "$usage"
  echo "lint: no BUILD_DIR given, checking with build/lint"
fi
build_dir=${1:-build/lint}
for tool in clang-format clang-tidy cmake; do
  if ! command -v "$tool" >/dev/null; then
    echo "lint: $tool not found (apt-get install clang-format clang-tidy cmake)" >&2
    exit 2
  fi
done

status=0

mapfile -t format_files < <(git ls-files '*.h' '*.cpp')
if clang-format --dry-run --Werror "${format_files[@]}"; then
  echo "clang-format: ${#format_files[@]} files clean"
else
  echo "clang-format: findings above; clang-format -i FILE fixes them" >&2
  status=1
fi

if [[ ! -f "$build_dir/compile_commands.json" ]]; then
  echo "lint: configuring $build_dir for its compile commands"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDB_BUILD_FUZZERS=OFF >/dev/null
fi

# clang-tidy checks a file once for each of its compile commands, and the fuzz
# replay driver is compiled once per target: a compile database of our own
# keeps the first command of each file. The script prints the files it keeps.
database_dir=$(mktemp -d)
trap 'rm -rf "$database_dir"' EXIT
cat >"$database_dir/first_per_file.cmake" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
file(READ "${IN}" database)
string(JSON count LENGTH "${database}")
set(seen "")
set(kept "")
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON entry GET "${database}" ${i})
    string(JSON file GET "${entry}" file)
    if(NOT file IN_LIST seen)
      list(APPEND seen "${file}")
      if(NOT kept STREQUAL "")
        string(APPEND kept ",\n")
      endif()
      string(APPEND kept "${entry}")
      message("${file}")
    endif()
  endforeach()
endif()
file(WRITE "${OUT}" "[\n${kept}\n]\n")
CMAKE
if ! compiled=$(cmake -DIN="$build_dir/compile_commands.json" \
  -DOUT="$database_dir/compile_commands.json" -P "$database_dir/first_per_file.cmake" 2>&1); then
  echo "lint: could not read $build_dir/compile_commands.json: $compiled" >&2
  exit 2
fi

# The tests, fuzz targets, benchmarks and examples that this build compiles (the fuzz
# drivers only in a fuzz build, for instance), then every product source. The
# tests take longest, so they start first and the parallel runs end together.
tidy_files=()
while IFS= read -r file; do
  if grep -qxF "$PWD/$file" <<<"$compiled"; then
    tidy_files+=("$file")
  fi
done < <(git ls-files 'tests/*.cpp' 'fuzz/*.cpp' 'bench/*.cpp' 'examples/*.cpp')
while IFS= read -r file; do
  tidy_files+=("$file")
done < <(git ls-files 'storage/*.cpp' 'engine/*.cpp' 'language/*.cpp' 'shell/*.cpp')

# One clang-tidy run per file, printed whole when it has findings, so that the
# parallel runs do not interleave.
# shellcheck disable=SC2317  # called through xargs
tidy_one() {
  local output
  if ! output=$(clang-tidy -p "$1" --quiet --warnings-as-errors='*' "$2" 2>&1); then
    grep -v -e '^[0-9]* warnings\{0,1\} generated\.$' <<<"$output" || true
    return 1
  fi
}
export -f tidy_one

# shellcheck disable=SC2016  # the inner shell expands $0 and $1
if printf '%s\0' "${tidy_files[@]}" |
  xargs -0 -n 1 -P "$(nproc)" bash -c 'tidy_one "$0" "$1"' "$database_dir"; then
  echo "clang-tidy: ${#tidy_files[@]} files clean"
else
  echo "clang-tidy: findings above" >&2
  status=1
fi

exit "$status"
