#!/bin/bash
# Drives the built shell at a real terminal: a tmux session of fixed size in
# a scratch directory, keys sent with send-keys and pasted with paste-buffer,
# the screen read with capture-pane. Each step waits, with a time limit, for
# what the screen must show. Covers editing with the arrow keys, recall with
# the up arrow, Ctrl-C inside a line and in every state of the editor, the
# keys of other terminals, Tab completion (UTF-8 names, a wrapped line, many
# candidates), a line of over 8 KiB, a byte that is no character, pasted
# lines, the log that SAVE writes, and Ctrl-D with exit status 0; then a
# bracketed paste against the same lines piped in, a resize, and Ctrl-Z and
# fg under an interactive bash, SIGTERM at the prompt, and standard output
# in a file.
#
# Usage: [KEEP_TMUX=1] terminal_test.sh DBSHELL HAVE_EDITOR
# HAVE_EDITOR is true when the shell was built with its line editor. Without
# it, or without tmux, the test exits 77 (skipped). KEEP_TMUX=1 leaves the
# tmux server and its scratch directory in place, to look at after a failure.
set -uo pipefail
if (($# < 1)); then
  echo "usage: [KEEP_TMUX=1] $0 DBSHELL HAVE_EDITOR" >&2
  echo "  HAVE_EDITOR: true when DBSHELL was built with its line editor" >&2
  exit 2
fi

readonly kTimeoutSeconds=10
# shellcheck source=tests/terminal/tmux_support.sh
source "$(dirname "$0")/tmux_support.sh" "$1" "${2:-}"

# count_lines TEXT: how many screen lines equal TEXT exactly.
count_lines() { screen | grep -cxF -- "$1"; }


# wait_lines TEXT COUNT: waits until COUNT screen lines equal TEXT.
wait_lines() { wait_until "$2 lines '$1'" at_least "$2" count_lines "$1"; }

# A settings file in the home directory that the shell must not read: it
# would make the key S type a word of its own.
mkdir "$work/home"
echo 'bind -s S EDITRC-WAS-READ' >"$work/home/.editrc"
printf -v command 'cd %q && HOME=%q %q; echo "status $?" >%q; echo AFTER' \
  "$run_dir" "$work/home" "$shell" "$work/status"
tmux_ new-session -d -s dbshell -x 100 -y 40 "$command" || fail "tmux did not start"
prompts=1
wait_prompts "$prompts"
expected_log=()

# Each step: keys, then the screen it must lead to.

type_text 'CREATE TABLE Pets ( Name VARCHAR(20) , Age INTEGER ) ;'
tmux_ send-keys -t "$target" Enter
ran 'CREATE TABLE Pets ( Name VARCHAR(20) , Age INTEGER ) ;'
wait_lines 'TokenList: CREATE  TABLE  Pets  (  Name  VARCHAR(20)  ,  Age  INTEGER  )  ;  ' 1

# A typo mended with the arrows, Home, Delete and End: "XHOW Pes ;" becomes
# "SHOW Pets ;". Keys the editor does not bind (function keys, Page Up and
# Down, Insert, Shift with an arrow) leave no byte in the line.
type_text 'XHOW Pes ;'
tmux_ send-keys -t "$target" F1 PPage IC S-Left Left Left Left t Home DC S F12 NPage End Enter
ran 'SHOW Pets ;'
wait_lines 'TokenList: SHOW  Pets  ;  ' 1
wait_lines 'Pets' 1
[[ $(count_lines 'No Relation with this name.') == 0 ]] || fail "the mended line was not run as typed"

# An empty line goes to the log but not to the history: the up arrow then
# recalls the SHOW line.
tmux_ send-keys -t "$target" Enter
ran ''
tmux_ send-keys -t "$target" Up Enter
ran 'SHOW Pets ;'
wait_lines 'TokenList: SHOW  Pets  ;  ' 2

# Ctrl-C inside a line drops it: nothing of it runs or is logged, the session
# and its tables go on. Ctrl with the left arrow moves back by words (to
# "1", then to "Bad", where Backspace takes the quote); the "^C" goes after
# the whole line all the same.
type_text 'INSERT INTO Pets VALUES FROM ( "Bad" , 1 )'
tmux_ send-keys -t "$target" C-Left C-Left BSpace
wait_input "${kPrompt}INSERT INTO Pets VALUES FROM ( Bad\" , 1 )" 1
tmux_ send-keys -t "$target" C-c
prompts=$((prompts + 1))
wait_prompts "$prompts"
wait_input "${kPrompt}INSERT INTO Pets VALUES FROM ( Bad\" , 1 )^C" 1
type_text 'INSERT INTO Pets VALUES FROM ( "Rex" , 3 ) ;'
tmux_ send-keys -t "$target" Enter
ran 'INSERT INTO Pets VALUES FROM ( "Rex" , 3 ) ;'
wait_lines 'TokenList: INSERT  INTO  Pets  VALUES  FROM  (  "Rex"  ,  3  )  ;  ' 1

# Tab completes a command word and a table of this session, each with a
# blank after it; a shared prefix first, then the list of candidates.
# The ";" typed straight after the second Tab stands apart only if the
# completion added the blank.
tmux_ send-keys -t "$target" S H Tab P e Tab
wait_input "${kPrompt}SHOW Pets" 1
type_text ';'
tmux_ send-keys -t "$target" Enter
ran 'SHOW Pets ;'
wait_lines 'TokenList: SHOW  Pets  ;  ' 3
type_text 'CREATE TABLE Petunias ( Colour VARCHAR(8) ) ;'
tmux_ send-keys -t "$target" Enter
ran 'CREATE TABLE Petunias ( Colour VARCHAR(8) ) ;'
tmux_ send-keys -t "$target" I N Tab I Tab P Tab
wait_input "${kPrompt}INSERT INTO Pet" 1
tmux_ send-keys -t "$target" Tab
wait_lines 'Pets  Petunias  ' 1
tmux_ send-keys -t "$target" u Tab V Tab F Tab
type_text '( "Red" ) ;'
tmux_ send-keys -t "$target" Enter
ran 'INSERT INTO Petunias VALUES FROM ( "Red" ) ;'
wait_lines 'TokenList: INSERT  INTO  Petunias  VALUES  FROM  (  "Red"  )  ;  ' 1
# A column of the table named after UPDATE, inside "SET (".
tmux_ send-keys -t "$target" U P Tab P e t s Space S Tab
type_text '( A'
tmux_ send-keys -t "$target" Tab
type_text '= 4 ) ;'
tmux_ send-keys -t "$target" Enter
ran 'UPDATE Pets SET ( Age = 4 ) ;'
wait_lines 'TokenList: UPDATE  Pets  SET  (  Age  =  4  )  ;  ' 1

# A line of more than 8 KiB, typed in pieces: the value before its last
# token arrives whole, so the row is inserted.
long_value=$(head -c 8300 /dev/zero | tr '\0' 'x')
type_text 'INSERT INTO Pets VALUES FROM ( "'
for ((i = 0; i < ${#long_value}; i += 1000)); do
  type_text "${long_value:i:1000}"
done
type_text '" , 7 ) ;'
tmux_ send-keys -t "$target" Enter
ran "INSERT INTO Pets VALUES FROM ( \"$long_value\" , 7 ) ;"
wait_lines "TokenList: INSERT  INTO  Pets  VALUES  FROM  (  \"$long_value\"  ,  7  )  ;  " 1

# Ctrl-C ends no state of the editor: the history search with and without a
# text, after Ctrl-V, after an Escape. Each drops the line and prompts again;
# nothing of it runs or is logged.
tmux_ send-keys -t "$target" C-r
wait_within 'bck:' 1
tmux_ send-keys -t "$target" C-c
prompts=$((prompts + 1))
wait_prompts "$prompts"
wait_within 'bck:^C' 1
tmux_ send-keys -t "$target" C-r
type_text 'Age = 4'
wait_within 'bck:Age = 4' 1
tmux_ send-keys -t "$target" C-c
prompts=$((prompts + 1))
wait_prompts "$prompts"
wait_within 'bck:Age = 4^C' 1
for key in C-v Escape; do
  type_text 'SHOW Pets'
  tmux_ send-keys -t "$target" "$key"
  tmux_ send-keys -t "$target" C-c
  prompts=$((prompts + 1))
  wait_prompts "$prompts"
done
wait_input "${kPrompt}SHOW Pets^C" 2
# An arrow inside the search ends it and moves in the line found; no byte of
# its sequence lands in the line.
tmux_ send-keys -t "$target" C-r
type_text 'Age = 4'
wait_within 'bck:Age = 4' 2
tmux_ send-keys -t "$target" Left End Enter
ran 'UPDATE Pets SET ( Age = 4 ) ;'
wait_lines 'TokenList: UPDATE  Pets  SET  (  Age  =  4  )  ;  ' 2

# Keys as other terminals send them. Alt-Left and Alt-Right as rxvt and
# PuTTY send them (an Escape in front) move by words: "SHOW ets" becomes
# "SHOW Pets" and the " ;" goes after the word. The Linux console's F1 to F5,
# an old-style Shift-F1, rxvt's Alt-Up and Ctrl-Space then Right leave
# nothing in the line; a line with a stray byte would name no table and end
# the run.
junk_keys=(1b 5b 5b 41 1b 5b 5b 42 1b 5b 5b 43 1b 5b 5b 44 1b 5b 5b 45
  1b 4f 32 50 1b 1b 4f 41 00 1b 5b 43)
for motion in '1b 1b 5b 44|1b 1b 5b 31 3b 35 43' '1b 1b 5b 31 3b 35 44|1b 1b 4f 43'; do
  type_text 'SHOW ets'
  tmux_ send-keys -t "$target" -H ${motion%|*}
  tmux_ send-keys -t "$target" P
  tmux_ send-keys -t "$target" -H ${motion#*|}
  tmux_ send-keys -t "$target" -H "${junk_keys[@]}"
  type_text ' ;'
  tmux_ send-keys -t "$target" Enter
  ran 'SHOW Pets ;'
done

# Completion of names that share a prefix ending inside a UTF-8 character:
# the list, then the whole name once a character tells them apart.
for name in 'Café' 'Cafè'; do
  type_text "CREATE TABLE $name ( a INTEGER ) ;"
  tmux_ send-keys -t "$target" Enter
  ran "CREATE TABLE $name ( a INTEGER ) ;"
done
type_text 'SHOW Caf'
tmux_ send-keys -t "$target" Tab
wait_lines 'Cafè  Café  ' 1
type_text 'é'
tmux_ send-keys -t "$target" Tab
type_text ';'
tmux_ send-keys -t "$target" Enter
ran 'SHOW Café ;'
wait_lines 'TokenList: SHOW  Café  ;  ' 1
# On a line that wraps the list of candidates stays on the screen.
blanks=$(printf '%90s' '')
type_text "SHOW${blanks}Pe"
tmux_ send-keys -t "$target" Tab Tab
wait_lines 'Pets  Petunias  ' 2
type_text 's ;'
tmux_ send-keys -t "$target" Enter
ran "SHOW${blanks}Pets ;"

# A byte that is no character of the locale stays in the line as it came,
# and the blank after it too.
tmux_ send-keys -t "$target" -H 4f 50 45 4e 20 63 61 66 e9 20 78 20 3b
tmux_ send-keys -t "$target" Enter
ran $'OPEN caf\xe9 x ;'
wait_lines 'Syntax error!' 1

# Pasted lines run one after the other, each at its own prompt.
printf '%s\n' 'INSERT INTO Pets VALUES FROM ( "Tom" , 5 ) ;' 'SHOW Pets ;' 'SAVE session ;' \
  >"$work/paste.txt"
shown_before=$(screen | sed 's/ *$//' | grep -cxF -- "${kPrompt}SHOW Pets ;")
tmux_ load-buffer "$work/paste.txt"
tmux_ paste-buffer -t "$target"
ran 'INSERT INTO Pets VALUES FROM ( "Tom" , 5 ) ;'
ran 'SHOW Pets ;'
ran 'SAVE session ;'
wait_input "${kPrompt}INSERT INTO Pets VALUES FROM ( \"Tom\" , 5 ) ;" 1
wait_input "${kPrompt}SHOW Pets ;" $((shown_before + 1))
wait_input "${kPrompt}SAVE session ;" 1
wait_lines 'TokenList: SAVE  session  ;  ' 1
# The last listing holds the three rows, the long one included; "Bad" never ran.
listing=$(screen | tac | sed -n '/^Command: SAVE$/,/^Command: SHOW$/p' | tac)
for cell in Rex "$long_value" Tom 3 7 5; do
  grep -qxF -- "$cell" <<<"$listing" || fail "the last listing lacks the cell '${cell:0:20}'"
done
! grep -qF 'Bad' <<<"$listing" || fail "the line cut off by Ctrl-C ran"

# The saved log holds exactly the lines as run: no escape byte, no dropped line.
[[ -f "$run_dir/session.txt" ]] || fail "SAVE wrote no session.txt"
printf '%s\n' "${expected_log[@]}" >"$work/expected.txt"
if ! cmp -s "$work/expected.txt" "$run_dir/session.txt"; then
  diff -u <(cut -c1-120 "$work/expected.txt") <(cut -c1-120 "$run_dir/session.txt") | cat -A
  fail "session.txt differs from the lines run"
fi
if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$run_dir/session.txt"; then
  fail "session.txt holds control bytes"
fi

# Ctrl-D on an empty line ends the run with status 0, and what follows starts
# on a line of its own.
tmux_ send-keys -t "$target" C-d
deadline=$((SECONDS + kTimeoutSeconds))
until [[ -s "$work/status" ]]; do
  ((SECONDS < deadline)) || fail "the shell did not end after Ctrl-D"
  sleep 0.05
done
[[ $(cat "$work/status") == "status 0" ]] || fail "exit $(cat "$work/status") after Ctrl-D"
wait_lines 'AFTER' 1
wait_input "${kPrompt}^D" 1

# wait_status FILE: waits until the shell of a session wrote its status.
wait_status() {
  local deadline=$((SECONDS + kTimeoutSeconds))
  until [[ -s "$1" ]]; do
    ((SECONDS < deadline)) || fail "the shell did not end"
    sleep 0.05
  done
}

# A bracketed paste of lines whose tokens are separated by tabs, a tab in
# front of one: each line runs at its own prompt as the same bytes piped in
# run, with the same output and the same log. The terminal's own record of
# the session shows bracketed paste on at each prompt and off while each
# statement runs and after the end.
target=paste
mkdir "$work/paste_run" "$work/paste_piped"
printf -v command 'cd %q && %q; echo "status $?" >%q' \
  "$work/paste_run" "$shell" "$work/paste.status"
tmux_ new-session -d -s paste -x 100 -y 60 "$command" || fail "tmux did not start"
tmux_ pipe-pane -t paste -o "cat >>$work/paste.raw"
wait_prompts 1
pasted=$'CREATE\tTABLE\tPets\t(\tName\tVARCHAR(20)\t,\tAge\tINTEGER\t)\t;\n'
pasted+=$'\tINSERT\tINTO\tPets\tVALUES\tFROM\t(\t"Rex"\t,\t3\t)\t;\n'
pasted+=$'SHOW\tPets\t;\nSAVE\tpasted\t;\n'
printf '%s' "$pasted" >"$work/pasted.txt"
tmux_ load-buffer -b tabs "$work/pasted.txt"
tmux_ paste-buffer -p -b tabs -t paste
wait_prompts 5
wait_lines 'TokenList: SAVE  pasted  ;  ' 1
# The screen with the lines as shown after each prompt left out (up to the
# echo of their tokens) is what the shell printed.
screen | sed 's/ *$//' | awk -v prompt="${kPrompt% }" '
  index($0, prompt) == 1 { print prompt; shown = 1; next }
  /^TokenList:/ { shown = 0 }
  !shown' | grep -v '^$' >"$work/paste.screen"
tmux_ send-keys -t paste C-d
wait_status "$work/paste.status"
[[ $(cat "$work/paste.status") == "status 0" ]] || fail "the pasted run ended with $(cat "$work/paste.status")"
(cd "$work/paste_piped" && printf '%s' "$pasted" | "$shell" >"$work/paste_piped.out") ||
  fail "the same lines piped in ended with status $?"
sed "s/${kPrompt}/&\n/g" "$work/paste_piped.out" | sed 's/ *$//' | grep -v '^$' >"$work/paste_piped.screen"
if ! cmp -s "$work/paste_piped.screen" "$work/paste.screen"; then
  diff -u "$work/paste_piped.screen" "$work/paste.screen" | head -40
  fail "the pasted lines printed other than the same lines piped in"
fi
cmp "$work/paste_piped/pasted.txt" "$work/paste_run/pasted.txt" ||
  fail "the log of the pasted lines differs from that of the same lines piped in"
deadline=$((SECONDS + kTimeoutSeconds))
until [[ $(grep -aoE $'\e\\[\\?2004[hl]' "$work/paste.raw" | tail -n 1) == $'\e[?2004l' ]] &&
  (($(grep -aoF $'\e[?2004h' "$work/paste.raw" | wc -l) >= 4)); do
  ((SECONDS < deadline)) || fail "bracketed paste was not on at each prompt and off at the end"
  sleep 0.05
done
paste_mode=off
while IFS= read -r item; do
  case $item in
    *h) paste_mode=on ;;
    *l) paste_mode=off ;;
    *) [[ $paste_mode == off ]] || fail "a statement ran with bracketed paste on" ;;
  esac
done < <(grep -aoE $'\e\\[\\?2004[hl]|TokenList:' "$work/paste.raw")

# A long bracketed paste: its lines keep coming while each statement runs,
# and none of their bytes may show before a statement's output or before a
# prompt. From the first prompt on, every row is a pasted line at its
# prompt or a row of the statement's output; a row the terminal echoed
# (part of a pasted line, at the start of a row of output) is none of them.
target=flood
mkdir "$work/flood_run"
printf -v command 'cd %q && %q' "$work/flood_run" "$shell"
tmux_ new-session -d -s flood -x 80 -y 24 "$command" || fail "tmux did not start"
wait_prompts 1
readonly kFloodLines=600
for ((i = 0; i < kFloodLines; ++i)); do echo 'SHOW Nope ;'; done >"$work/flood.txt"
tmux_ load-buffer -b flood "$work/flood.txt"
tmux_ paste-buffer -p -b flood -t flood
# Every statement has run once its output shows that many times; a stray
# byte before a prompt would keep the prompts from being counted.
wait_within 'No Relation with this name.' "$kFloodLines"
wait_input "${kPrompt% }" 1
strays=$(screen | sed -n "/^$kPrompt/,\$p" | sed 's/ *$//' | grep -vxF \
  -e "${kPrompt}SHOW Nope ;" -e "${kPrompt% }" -e 'TokenList: SHOW  Nope  ;' \
  -e 'Passing the following arguments to dbEngine:' -e 'Command: SHOW' \
  -e 'No Relation with this name.' -e '')
[[ -z $strays ]] || fail "pasted bytes shown outside their prompt: $(head -n 3 <<<"$strays" | cat -A)"
tmux_ kill-session -t flood

# A resize while a wrapped line is edited in its middle: the editor takes the
# new width, draws the line anew, and keys act where the cursor shows. The
# rows from the last prompt on, blanks aside, show the line as it stands.
target=resize
mkdir "$work/resize_run"
printf -v command 'cd %q && %q; echo "status $?" >%q' \
  "$work/resize_run" "$shell" "$work/resize.status"
tmux_ new-session -d -s resize -x 30 -y 8 "$command" || fail "tmux did not start"
wait_prompts 1
# resize_to COLUMNS ROWS: resizes the window of `target` and waits until
# its terminal has the size, which signals the shell.
resize_to() {
  tmux_ resize-window -t "$target" -x "$1" -y "$2"
  local pane_tty
  pane_tty=$(tmux_ display -p -t "$target" '#{pane_tty}')
  local deadline=$((SECONDS + kTimeoutSeconds))
  until [[ $(stty -F "$pane_tty" size 2>/dev/null) == "$2 $1" ]]; do
    ((SECONDS < deadline)) || fail "the terminal did not take the size $1x$2"
    sleep 0.05
  done
}
# wait_rows TEXT COLUMNS: waits until the rows from the last prompt on show
# the prompt and TEXT cut into rows of COLUMNS characters.
visible_rows() {
  tmux_ capture-pane -p -t resize | sed 's/ *$//' |
    awk -v prompt="${kPrompt% }" 'index($0, prompt) == 1 { rows = "" } { rows = rows $0 "\n" }
      END { printf "%s", rows }' | sed '/^$/d'
}
wait_rows() {
  local want
  want=$(printf '%s' "${kPrompt}$1" | fold -w "$2" | sed 's/ *$//')
  local deadline=$((SECONDS + kTimeoutSeconds))
  until [[ $(visible_rows) == "$want" ]]; do
    ((SECONDS < deadline)) || fail "the rows shown are"$'\n'"$(visible_rows)"$'\n'"not"$'\n'"$want"
    sleep 0.05
  done
}
edited='INSERT INTO Food VALUES FROM ( "Eggs" , "Soup" , "Fish" ) ;'
type_text "$edited"
wait_rows "$edited" 30
for ((i = 0; i < 25; ++i)); do
  tmux_ send-keys -t resize Left
done
resize_to 45 8
wait_rows "$edited" 45
tmux_ send-keys -t resize X
edited="${edited:0:34}X${edited:34}"
wait_rows "$edited" 45
resize_to 24 8
wait_rows "$edited" 24
tmux_ send-keys -t resize Left Left Y
edited="${edited:0:33}Y${edited:33}"
wait_rows "$edited" 24
tmux_ send-keys -t resize Enter
wait_prompts 2
# The line ran as shown: the log holds it.
type_text 'SAVE resized ;'
tmux_ send-keys -t resize Enter
wait_prompts 3
[[ $(head -n 1 "$work/resize_run/resized.txt") == "$edited" ]] ||
  fail "the resized line ran as '$(head -n 1 "$work/resize_run/resized.txt")', not '$edited'"

# Many candidates: in columns that fit the width, after a question when
# they fill more than the screen; n lists nothing, y lists, Ctrl-C at the
# question drops the line.
resize_to 30 8
for ((i = 1; i <= 60; ++i)); do
  echo "CREATE TABLE T$i ( a INTEGER ) ;"
done >"$work/many.txt"
tmux_ load-buffer -b many "$work/many.txt"
tmux_ paste-buffer -p -b many -t resize
wait_lines 'TokenList: CREATE  TABLE  T60  (  a  INTEGER  )  ;  ' 1
wait_prompts 63
type_text 'SHOW T'
tmux_ send-keys -t resize Tab
wait_input 'Display all 60 possibilities? (y or n)' 1
tmux_ send-keys -t resize n
wait_input "${kPrompt}SHOW T" 2
tmux_ send-keys -t resize Tab
wait_input 'Display all 60 possibilities? (y or n)' 2
tmux_ send-keys -t resize y
wait_lines 'T1   T19  T28  T37  T46  T55' 1
wait_lines 'T18  T27  T36  T45  T54  T9' 1
tmux_ send-keys -t resize Tab
wait_input 'Display all 60 possibilities? (y or n)' 3
tmux_ send-keys -t resize C-c
wait_input "${kPrompt}SHOW T^C" 1
tmux_ send-keys -t resize C-d
wait_status "$work/resize.status"
[[ $(cat "$work/resize.status") == "status 0" ]] || fail "the resized run ended with $(cat "$work/resize.status")"

# Narrower, then wider, with a line longer than the narrow width: after each
# resize the screen, scrollback included, holds one prompt, the whole line
# after it, the cursor at its end, and above it what stood there before, no
# row stale or lost. Prompt and line take 100 cells, so that at 50 and 100
# columns the line fills its last row, where the terminal may keep the
# cursor at that row's end or at the next row's start. Then the same with
# the line recalled at 50 columns, which the editor draws with a row that
# ends in a blank.
target=rewrap
printf -v command 'cd %q && %q; echo "status $?" >%q' \
  "$work/resize_run" "$shell" "$work/rewrap.status"
tmux_ new-session -d -s rewrap -x 80 -y 12 "$command" || fail "tmux did not start"
wait_prompts 1
# The screen's rows, blanks at their ends and empty rows aside.
filled_rows() { screen | sed -e 's/ *$//' -e '/^$/d'; }
# The rows above the last prompt, which every step must leave as they are.
above_prompt() { filled_rows | sed '$d'; }
shown_alone() { [[ $(filled_rows) == "$above"$'\n'"$kPrompt${long% }" ]]; }
# cursor_at_end COLUMNS: the cursor stands after the line, counted from the
# row of the last prompt.
cursor_at_end() {
  local cells=$((${#kPrompt} + ${#long})) x y prompt_row
  x=$(tmux_ display -p -t "$target" '#{cursor_x}')
  y=$(tmux_ display -p -t "$target" '#{cursor_y}')
  prompt_row=$(tmux_ capture-pane -p -t "$target" | grep -n -- "^$kPrompt" | tail -n 1 | cut -d: -f1)
  [[ $x == $((cells % $1)) && $((y - cells / $1 + 1)) == "$prompt_row" ]]
}
# rewrap NOW COLUMNS...: once the line is drawn at NOW columns, resizes to
# each width in turn, the line shown alone after each.
rewrap() {
  wait_until "the line drawn at $1 columns" cursor_at_end "$1"
  local columns
  for columns in "${@:2}"; do
    resize_to "$columns" 12
    wait_until "one prompt and the whole line at $columns columns" shown_alone
    wait_until "the cursor after the line at $columns columns" cursor_at_end "$columns"
  done
}
above=$(above_prompt)
long='INSERT INTO Food VALUES FROM ( "Eggs" , "Soup" , "Fish" , "Bread-and-butter" ) '
((${#kPrompt} + ${#long} == 100)) || fail "the long line does not take 100 cells"
type_text "$long"
rewrap 80 50 120 40 100
# Keys still act where the cursor shows: the line runs as shown.
type_text ';'
tmux_ send-keys -t rewrap Enter
readonly rewrapped='TokenList: INSERT  INTO  Food  VALUES  FROM  (  "Eggs"  ,  "Soup"  ,  "Fish"  ,  "Bread-and-butter"  )  ;  '
wait_lines "$rewrapped" 1
wait_prompts 2
resize_to 50 12
wait_until "the prompt alone at 50 columns" test "$(filled_rows | tail -n 1)" = "${kPrompt% }"
above=$(above_prompt)
long="$long;"
tmux_ send-keys -t rewrap Up
rewrap 50 120 40 100
tmux_ send-keys -t rewrap Enter
wait_lines "$rewrapped" 2
tmux_ send-keys -t rewrap C-d
wait_status "$work/rewrap.status"
[[ $(cat "$work/rewrap.status") == "status 0" ]] || fail "the rewrapped run ended with $(cat "$work/rewrap.status")"

# Ctrl-Z and fg under an interactive shell: the shell stops with the
# terminal as it found it; fg draws the prompt and the line again, and the
# keys act at once.
start_under_job_control job 80 20 "$work/resize_run" "$work/home"
type_text 'SHOW Fod'
tmux_ send-keys -t job Left
# The shell must have read the key: what it has not read goes to the shell
# that takes the terminal once it stops.
deadline=$((SECONDS + kTimeoutSeconds))
until [[ $(tmux_ display -p -t job '#{cursor_x}') == $((${#kPrompt} + 7)) ]]; do
  ((SECONDS < deadline)) || fail "the left arrow did not move the cursor"
  sleep 0.05
done
tmux_ send-keys -t job C-z
deadline=$((SECONDS + kTimeoutSeconds))
until screen | grep -q 'Stopped'; do
  ((SECONDS < deadline)) || fail "Ctrl-Z did not stop the shell"
  sleep 0.05
done
type_text 'fg'
tmux_ send-keys -t job Enter
wait_input "${kPrompt}SHOW Fod" 2
tmux_ send-keys -t job o Right
type_text ' ;'
tmux_ send-keys -t job Enter
wait_lines 'TokenList: SHOW  Food  ;  ' 1
type_text 'EXIT ;'
tmux_ send-keys -t job Enter
wait_lines 'Command: EXIT' 1
type_text 'echo "status $?"'
tmux_ send-keys -t job Enter
wait_lines 'status 0' 1

# SIGTERM while the shell waits at the prompt ends it by that signal, with
# the terminal back in its own settings and bracketed paste turned off last.
# The pane keeps its terminal open after the shell ends (`exec cat`).
target=ending
printf -v command 'cd %q && sh -c '\''echo $$ >%q; exec "$0"'\'' %q; echo "status $?" >%q; exec cat' \
  "$run_dir" "$work/ending.pid" "$shell" "$work/ending.status"
tmux_ new-session -d -s ending -x 80 -y 20 "$command" || fail "tmux did not start"
wait_prompts 1
tmux_ pipe-pane -t ending -o "cat >>$work/ending.raw"
pane_tty=$(tmux_ display -p -t ending '#{pane_tty}')
# tty_flag FLAG: true when the pane's terminal settings list FLAG as it is.
tty_flag() { stty -a -F "$pane_tty" | tr -s ' ;\n' '\n' | grep -qxF -- "$1"; }
# last_paste_switch: the last bracketed paste sequence the pane received.
last_paste_switch() { grep -aoE $'\e\\[\\?2004[hl]' "$work/ending.raw" | tail -n 1; }
# An empty line, so that the prompt after it turns bracketed paste on while
# the pane's output is recorded.
tmux_ send-keys -t ending Enter
wait_prompts 2
deadline=$((SECONDS + kTimeoutSeconds))
until [[ $(last_paste_switch) == $'\e[?2004h' ]] && tty_flag -icanon && tty_flag -echo; do
  ((SECONDS < deadline)) || fail "the prompt had no bracketed paste on and no raw terminal"
  sleep 0.05
done
shell_pid=$(cat "$work/ending.pid")
[[ $(readlink "/proc/$shell_pid/exe") == "$shell" ]] || fail "no dbshell process of pid $shell_pid"
kill -TERM "$shell_pid"
wait_status "$work/ending.status"
[[ $(cat "$work/ending.status") == "status $((128 + $(kill -l TERM)))" ]] ||
  fail "SIGTERM at the prompt ended the shell with $(cat "$work/ending.status")"
if ! tty_flag icanon || ! tty_flag echo; then
  fail "after SIGTERM the terminal is left as: $(stty -F "$pane_tty")"
fi
deadline=$((SECONDS + kTimeoutSeconds))
until [[ $(last_paste_switch) == $'\e[?2004l' ]]; do
  ((SECONDS < deadline)) || fail "bracketed paste was left on after SIGTERM"
  sleep 0.05
done

# A terminal on one side only: standard input at the terminal, standard
# output to a file. The session is interactive all the same: the editor
# draws on the terminal, its keys edit (Left, Tab), and the file receives
# exactly what the same lines piped in print, with no editing sequence.
# enter LINE COUNT: types LINE and Enter, and waits for the COUNT-th prompt.
enter() {
  type_text "$1"
  tmux_ send-keys -t "$target" Enter
  wait_prompts "$2"
}
# ends_at_ctrl_d WHAT: Ctrl-D ends the session with status 0.
ends_at_ctrl_d() {
  tmux_ send-keys -t "$target" C-d
  wait_until "the end of the run $1" test -s "$work/$target.status"
  [[ $(cat "$work/$target.status") == "status 0" ]] ||
    fail "the run $1 ended with $(cat "$work/$target.status")"
}
start_redirected plain
type_text 'SHOW MoarFod ;'
tmux_ send-keys -t "$target" Left Left Left o Enter
wait_prompts 2
tmux_ send-keys -t "$target" S H Tab
type_text 'Food ;'
tmux_ send-keys -t "$target" Enter
wait_prompts 3
enter 'SAVE plain ;' 4
wait_input "${kPrompt}SHOW MoarFood ;" 1
wait_input "${kPrompt}SHOW Food ;" 1
ends_at_ctrl_d "with its output in a file"
plain_input=$'SHOW MoarFood ;\nSHOW Food ;\nSAVE plain ;\n'
mkdir "$work/piped"
(cd "$work/piped" && printf '%s' "$plain_input" | "$shell" >"$work/piped.out") ||
  fail "the same lines piped in ended with status $?"
cmp "$work/piped.out" "$work/plain.out" ||
  fail "the output in a file differs from that of the same lines piped in"
cmp "$work/piped/plain.txt" "$run_dir/plain.txt" ||
  fail "the saved log differs from that of the same lines piped in"
# The statement that would end a piped run is dropped and the session goes
# on: the file holds its message and what the next line printed.
start_redirected dropped
enter 'SHOW Nope ;' 2
enter 'SHOW MoarFood ;' 3
ends_at_ctrl_d "with a dropped line"
grep -qxF 'No Relation with this name.' "$work/dropped.out" ||
  fail "the file lacks the message of the dropped line"
grep -qxF "${kPrompt}TokenList: SHOW  MoarFood  ;  " "$work/dropped.out" ||
  fail "the line after the dropped one did not run"
! LC_ALL=C grep -q $'\e' "$work/plain.out" "$work/dropped.out" ||
  fail "an escape sequence reached the file"

echo "PASSED: $((${#expected_log[@]})) lines run at the terminal, 5 with the output in a file"
