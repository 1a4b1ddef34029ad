#!/bin/bash
# Runs one end-to-end case of the shell: CASE.in is fed to standard input in a
# fresh working directory. Standard output must begin with the start-up
# listing of startup-listing.txt, and what follows it must equal CASE.out,
# both byte for byte; the exit status must be CASE.status (0 when absent), and
# every file under CASE.files/ must equal the file of that name that the run
# left. UPDATE=1 rewrites the expectations from the run.
set -u
if [[ $# -ne 2 ]]; then
  echo "usage: [UPDATE=1] $0 SHELL CASE.in" >&2
  echo "  runs CASE.in through the shell SHELL and compares the run with CASE.out," >&2
  echo "  CASE.status and CASE.files/; UPDATE=1 rewrites them from the run" >&2
  exit 2
fi
listing=$(realpath "$(dirname "$0")/startup-listing.txt")
shell=$(realpath "$1")
input=$(realpath "$2")
case_base=${input%.in}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work"
timeout 10 "$shell" <"$input" >"$work/.stdout" 2>"$work/.stderr"
status=$?
cd - >/dev/null

# The output split at the length of the listing, as files, so that every byte
# (NUL, CR, trailing blanks, a missing final newline) is compared as it is.
listing_size=$(wc -c <"$listing")
head -c "$listing_size" "$work/.stdout" >"$work/.std-head"
tail -c +"$((listing_size + 1))" "$work/.stdout" >"$work/.std-rest"
starts_with_listing=1
cmp -s "$listing" "$work/.std-head" || starts_with_listing=0

if [[ ${UPDATE:-} == 1 ]]; then
  if [[ $starts_with_listing == 0 ]]; then
    echo "not updated: the output does not start with the start-up listing (- expected, + actual):"
    diff -u <(cat -A "$listing") <(cat -A "$work/.std-head") | head -100
    exit 1
  fi
  cp "$work/.std-rest" "$case_base.out"
  if [[ $status != 0 ]]; then echo "$status" >"$case_base.status"; else rm -f "$case_base.status"; fi
  rm -rf "$case_base.files"
  if [[ -n $(ls -A "$work" | grep -v '^\.std') ]]; then
    mkdir -p "$case_base.files"
    (cd "$work" && find . -mindepth 1 -maxdepth 1 ! -name '.std*' -exec cp -r {} "$case_base.files/" \;)
  fi
  echo "updated $case_base"
  exit 0
fi

failed=0
expected_status=0
[[ -f $case_base.status ]] && expected_status=$(cat "$case_base.status")
if [[ $status != "$expected_status" ]]; then
  echo "exit status: expected $expected_status, got $status"
  failed=1
fi
if [[ $starts_with_listing == 0 ]]; then
  echo "standard output does not start with the start-up listing (- expected, + actual):"
  diff -u <(cat -A "$listing") <(cat -A "$work/.std-head") | head -100
  failed=1
elif ! cmp -s "$case_base.out" "$work/.std-rest"; then
  echo "standard output after the start-up listing differs (- expected, + actual):"
  diff -u <(cat -A "$case_base.out") <(cat -A "$work/.std-rest") | head -200
  failed=1
fi
if [[ -s $work/.stderr ]]; then
  echo "unexpected standard error:"
  head -c 2000 "$work/.stderr"
  failed=1
fi
if [[ -d $case_base.files ]]; then
  while IFS= read -r -d '' expected; do
    name=${expected#"$case_base.files/"}
    if [[ ! -f $work/$name ]]; then
      echo "missing file: $name"
      failed=1
    elif ! cmp -s "$expected" "$work/$name"; then
      echo "file $name differs (- expected, + actual):"
      diff -u <(cat -A "$expected") <(cat -A "$work/$name") | head -100
      failed=1
    fi
  done < <(find "$case_base.files" -type f -print0)
fi
exit $failed
