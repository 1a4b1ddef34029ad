#!/bin/bash
# Editing at a real terminal (tmux): Ctrl-L clears the screen and draws the
# prompt and the whole line at its top, for a line of three rows and after a
# line with a combining mark, and a resize after it leaves one copy of the
# line; Ctrl-W deletes one word as readline does; a paste at the question
# before a long listing cancels it and goes into the line; a paste of 2,000
# lines shows each at its prompt and no stray byte; a Ctrl-Z or a Ctrl-\ in
# a paste stops or ends the shell with the rest of the paste dropped, so
# that the job's shell runs nothing of it, and after `fg` the editor is as
# before.
#
# Usage: [KEEP_TMUX=1] editing_test.sh DBSHELL HAVE_EDITOR
# HAVE_EDITOR is true when the shell was built with its line editor. Without
# it, or without tmux, the test exits 77 (skipped).
set -uo pipefail

readonly kTimeoutSeconds=30
# shellcheck source=tests/terminal/tmux_support.sh
source "$(dirname "$0")/tmux_support.sh" "$1" "${2:-}"

keys() { tmux_ send-keys -t "$target" "$@"; }
# rows: the window's rows as shown, blanks after each aside.
rows() { tmux_ capture-pane -p -t "$target" | sed 's/ *$//'; }
cursor() { tmux_ display -p -t "$target" '#{cursor_x} #{cursor_y}'; }
# paste_text NAME TEXT: pastes TEXT, bracketed, into the session.
paste_text() {
  printf '%s' "$2" >"$work/$1.txt"
  tmux_ load-buffer -b "$1" "$work/$1.txt"
  tmux_ paste-buffer -p -b "$1" -t "$target"
}
# top_is TEXT ROWS: the window's first rows are TEXT's, cut in rows of the
# width, the rest of the window blank.
top_is() {
  local shown
  shown=$(rows)
  [[ $shown == "$1" ]]
}
is_cursor() { [[ $(cursor) == "$1" ]]; }

# start NAME COLUMNS ROWS: a session running the shell in run_dir.
start() {
  local command
  printf -v command 'cd %q && TERM=screen %q' "$run_dir" "$shell"
  target=$1
  tmux_ new-session -d -s "$1" -x "$2" -y "$3" "$command" || fail "tmux did not start"
  wait_prompts 1
}

# Ctrl-L on a line of three rows at 40 columns (the prompt, 21 cells, and 80
# of text): the rows at the top are the prompt and the line, the cursor at
# its end; widened to 80 columns, the screen holds one copy of it.
start clear 40 12
line="SHOW $(printf 'x%.0s' {1..75})"
type_text "$line"
wait_within "${line:60}" 1
keys C-l
whole="$kPrompt$line"
expected=$(printf '%s\n%s\n%s' "${whole:0:40}" "${whole:40:40}" "${whole:80}")
wait_until "the line alone at the top" top_is "$expected"
wait_until "the cursor at the line's end" is_cursor "$((${#whole} - 80)) 2"
# The terminal brings rows back from its history as the rows get longer.
tmux_ resize-window -t "$target" -x 80 -y 12
in_two_rows() { rows | grep -A1 -xF -- "${whole:0:80}" | tail -n 1 | grep -qxF -- "${whole:80}"; }
wait_until "the line in two rows of 80" in_two_rows
# tmux keeps what a clear took off the screen in its history; the window
# shows the line once.
[[ $(rows | grep -c -- "^$kPrompt") == 1 ]] || fail "a stale copy after the resize"
keys C-u

# After a line with a combining mark (the line drawn by the shell itself
# from then on), and with the mark in the line.
readonly acute=$'e\u0301'
type_text "SHOW $acute ;"
keys Enter
wait_input 'No Relation with this name.' 1
type_text "SHOW F$acute"
wait_input "${kPrompt}SHOW F$acute" 1
keys C-l
wait_until "the marked line alone at the top" top_is "${kPrompt}SHOW F$acute"
wait_until "the cursor after the mark" is_cursor "$((${#kPrompt} + 7)) 0"
keys C-u

# Ctrl-W at the end of a line deletes the word before the cursor, ";"
# alone, then "Now " with its blank.
type_text 'SHOW Food Now ;'
keys C-w
wait_until "Ctrl-W deleting ';'" top_is "${kPrompt}SHOW Food Now"
keys C-w
wait_until "Ctrl-W deleting 'Now '" top_is "${kPrompt}SHOW Food"
type_text ' ;'
keys Enter
wait_input 'Breakfast' 1
keys C-d

# A paste at the question before a long listing: no answer, the question
# goes and the text goes into the line.
start question 30 8
for ((i = 1; i <= 60; ++i)); do
  echo "CREATE TABLE T$i ( a INTEGER ) ;"
done >"$work/many.txt"
tmux_ load-buffer -b many "$work/many.txt"
tmux_ paste-buffer -p -b many -t "$target"
wait_prompts 61
type_text 'SHOW T'
keys Tab
wait_input 'Display all 60 possibilities? (y or n)' 1
paste_text answer 'y7 ;'
wait_input "${kPrompt}SHOW Ty7 ;" 1
visible=$(rows)
[[ $visible != *T19* ]] || fail "the paste answered the question: the candidates were listed"
keys C-d

# A paste of 2,000 lines: every row from the first prompt on is a pasted
# line at its prompt or a row of its output.
start flood 80 24
readonly kFloodLines=2000
for ((i = 0; i < kFloodLines; ++i)); do echo 'SHOW Nope ;'; done >"$work/flood.txt"
tmux_ load-buffer -b flood "$work/flood.txt"
tmux_ paste-buffer -p -b flood -t "$target"
wait_within 'No Relation with this name.' "$kFloodLines"
wait_input "${kPrompt% }" 1
strays=$(screen | sed -n "/^$kPrompt/,\$p" | sed 's/ *$//' | grep -vxF \
  -e "${kPrompt}SHOW Nope ;" -e "${kPrompt% }" -e 'TokenList: SHOW  Nope  ;' \
  -e 'Passing the following arguments to dbEngine:' -e 'Command: SHOW' \
  -e 'No Relation with this name.' -e '')
[[ -z $strays ]] || fail "pasted bytes shown outside their prompt: $(head -n 3 <<<"$strays" | cat -A)"
[[ $(trimmed_count "${kPrompt}SHOW Nope ;") == "$kFloodLines" ]] ||
  fail "$(trimmed_count "${kPrompt}SHOW Nope ;") pasted lines at their prompt, not $kFloodLines"
keys C-d

# Ctrl-Z and Ctrl-\ in a paste, under a job's shell: the job's shell gets
# nothing of the paste, here a command that would make a file.
start_under_job_control jobs 100 40
paste_text stop $'SHOW Nope ;\n\x1aecho LEAKED >leaked\nSHOW Food ;\n'
wait_input 'job$' 1
sleep 1.5
[[ ! -e $run_dir/leaked ]] || fail "the job's shell ran a pasted line after Ctrl-Z"
[[ $(holding_count 'TokenList: SHOW  Food  ;') == 0 ]] || fail "the rest of the paste ran after Ctrl-Z"
type_text 'fg'
keys Enter
wait_prompts 2
sleep 0.5
type_text 'SHOW Food ;'
keys Enter
wait_within 'TokenList: SHOW  Food  ;' 1
paste_text quit $'SHOW Nope ;\n\x1cecho LEAKED >leaked\n'
# The job's shell tells of the end by SIGQUIT, then prompts.
wait_within 'Quit' 1
wait_input 'job$' 1
sleep 1.5
[[ ! -e $run_dir/leaked ]] || fail "the job's shell ran a pasted line after Ctrl-\\"

echo "PASSED: Ctrl-L, Ctrl-W, a paste at the question, a flood, Ctrl-Z and Ctrl-\\ in a paste"
