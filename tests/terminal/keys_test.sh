#!/bin/bash
# Keys at a real terminal (tmux) that reach the editor other than as plain
# text: rxvt's Shift keys, which end in "$", vanish whole inside a line and
# inside the history search, and the keys after them act; Ctrl-V with Enter
# or Ctrl-J puts no line end in the line, so the log that SAVE writes holds
# each line as run and replays; wide characters leave the cursor where the
# screen shows the text, and the list of candidates lines them up by cells;
# combining marks leave it there too.
#
# Usage: [KEEP_TMUX=1] keys_test.sh DBSHELL HAVE_EDITOR
# HAVE_EDITOR is true when the shell was built with its line editor. Without
# it, or without tmux, the test exits 77 (skipped).
set -uo pipefail
# The wide and combining characters below are written as $'\u...', which
# bash turns into UTF-8 only under a UTF-8 locale, whatever the caller's.
export LC_ALL=C.UTF-8

readonly kTimeoutSeconds=10
# shellcheck source=tests/terminal/tmux_support.sh
source "$(dirname "$0")/tmux_support.sh" "$1" "${2:-}"

printf -v command 'cd %q && %q; echo "status $?" >%q' "$run_dir" "$shell" "$work/status"
tmux_ new-session -d -s "$target" -x 100 -y 40 "$command" || fail "tmux did not start"
prompts=1
wait_prompts "$prompts"
keys() { tmux_ send-keys -t "$target" "$@"; }

# rxvt's Shift-Home, Shift-End, Shift-Delete, Shift-F12 and Alt-Shift-F11,
# at the end of a line and inside it: nothing of them lands in the line, and
# not one key after them is lost.
readonly rxvt_shift_keys=(1b 5b 37 24 1b 5b 38 24 1b 5b 33 24 1b 5b 32 34 24 1b 1b 5b 32 33 24)
type_text 'SHOW Food'
keys -H "${rxvt_shift_keys[@]}"
type_text ' ;'
keys Enter
ran 'SHOW Food ;'
wait_input 'TokenList: SHOW  Food  ;' 1
type_text 'SHOW Fd ;'
keys Left Left Left
keys -H 1b 5b 37 24
type_text 'o'
keys -H "${rxvt_shift_keys[@]}"
type_text 'o'
keys Enter
ran 'SHOW Food ;'
wait_input 'TokenList: SHOW  Food  ;' 2
# In the history search the text typed after the key goes on the search.
keys C-r
type_text 'Fo'
keys -H 1b 5b 37 24
type_text 'od'
wait_within 'bck:Food' 1
keys End Enter
ran 'SHOW Food ;'
wait_input 'TokenList: SHOW  Food  ;' 3

# Ctrl-V with Enter, and with Ctrl-J: nothing; the line runs as one line and
# is logged so.
type_text 'OPEN z'
keys C-v Enter
type_text ' ;'
keys Enter
ran 'OPEN z ;'
wait_input 'TokenList: OPEN  z  ;' 1
type_text 'SHOW'
keys C-v C-j
type_text ' Food ;'
keys Enter
ran 'SHOW Food ;'
wait_input 'TokenList: SHOW  Food  ;' 4
type_text 'SAVE keys ;'
keys Enter
ran 'SAVE keys ;'
[[ -f "$run_dir/keys.txt" ]] || fail "SAVE wrote no keys.txt"
printf '%s\n' "${expected_log[@]}" >"$work/expected.txt"
if ! cmp -s "$work/expected.txt" "$run_dir/keys.txt"; then
  diff -u "$work/expected.txt" "$run_dir/keys.txt" | cat -A
  fail "keys.txt differs from the lines run"
fi
# The log replays: piped in, every line of it runs at a prompt of its own.
replayed=$(cd "$work" && "$shell" <"$run_dir/keys.txt" | grep -o 'TokenList: ' | wc -l)
[[ $replayed == "${#expected_log[@]}" ]] ||
  fail "the saved log ran as $replayed lines, not ${#expected_log[@]}"

# Wide characters: the cursor moves over each as over two cells, a key
# inserts where the cursor shows, and the list of candidates lines up its
# columns by cells. 表 and 一 are two cells wide each.
cursor_at() { [[ $(tmux_ display -p -t "$target" '#{cursor_x}') == "$1" ]]; }
# edited TEXT CELLS: waits until a row shows the prompt and TEXT and the
# cursor stands CELLS cells after the prompt.
edited() {
  wait_input "${kPrompt}$1" 1
  wait_until "the cursor $2 cells into '$1'" cursor_at $((${#kPrompt} + $2))
}
for name in '表一' '表二三' '表'; do
  type_text "CREATE TABLE $name ( a INTEGER ) ;"
  keys Enter
  ran "CREATE TABLE $name ( a INTEGER ) ;"
done
type_text 'SHOW 表一x'
edited 'SHOW 表一x' 10
keys Left Left
edited 'SHOW 表一x' 7
type_text 'Z'
edited 'SHOW 表Z一x' 8
keys C-u
type_text 'SHOW 表'
keys Tab
wait_input '表  表一  表二三' 1
type_text '一 ;'
keys Enter
ran 'SHOW 表一 ;'
tmux_ resize-window -t "$target" -x 16 -y 40
type_text 'SHOW 表'
keys Tab
# By cells the three take more than a row of 16: two columns 8 cells apart,
# 表二三, the widest, taking six.
wait_input '表      表二三' 1
wait_input '表一' 1
keys C-u
tmux_ resize-window -t "$target" -x 100 -y 40

# Combining marks take no cell: e and U+0301 show as one é. The cursor
# stands where the next key inserts, after the arrows, Home and End, and the
# row shows the line with each mark on its letter.
readonly acute=$'e\u0301'
type_text "SHOW $acute$acute$acute"
edited "SHOW $acute$acute$acute" 8
# Left and Right step over a letter and its mark as one: two Lefts go
# before the second é, a Right after it, where Z lands after its mark.
keys Left Left
edited "SHOW $acute$acute$acute" 6
keys Right
edited "SHOW $acute$acute$acute" 7
type_text 'Z'
edited "SHOW ${acute}${acute}Z$acute" 8
keys Home
edited "SHOW ${acute}${acute}Z$acute" 0
keys End
type_text 'Q ;'
edited "SHOW ${acute}${acute}Z${acute}Q ;" 12
keys Enter
ran "SHOW ${acute}${acute}Z${acute}Q ;"
wait_input "TokenList: SHOW  ${acute}${acute}Z${acute}Q  ;" 1

keys C-d
wait_until "the end of the run" test -s "$work/status"
[[ $(cat "$work/status") == "status 0" ]] || fail "exit $(cat "$work/status") after Ctrl-D"
echo "PASSED: ${#expected_log[@]} lines run"
