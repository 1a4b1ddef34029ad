#!/bin/bash
# Runs one end-to-end case of the shell: CASE.in is fed to standard input in a
# fresh working directory; standard output must equal CASE.out byte for byte,
# the exit status CASE.status (0 when absent), and every file under CASE.files/
# the file of that name that the run left. UPDATE=1 rewrites the expectations.
set -u
shell=$(realpath "$1")
input=$(realpath "$2")
case_base=${input%.in}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work"
timeout 10 "$shell" <"$input" >"$work/.stdout" 2>"$work/.stderr"
status=$?
cd - >/dev/null

if [[ ${UPDATE:-} == 1 ]]; then
  cp "$work/.stdout" "$case_base.out"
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
if ! cmp -s "$case_base.out" "$work/.stdout"; then
  echo "standard output differs (- expected, + actual):"
  diff -u <(cat -A "$case_base.out") <(cat -A "$work/.stdout") | head -200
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
