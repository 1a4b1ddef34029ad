#!/bin/bash
# A SAVE that cannot be written keeps the earlier save: the shell prints its
# failure message, goes on and ends with status 0, the earlier file is left
# byte for byte and no other file is left beside it.
#
# Usage: save_faults_test.sh DBSHELL
set -u
shell=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/save_faults.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# Checks that the run printed the failure message for keep.txt once, that
# keep.txt is unchanged and that the folder holds only what it held before.
check_kept() {
  local what=$1 printed=$2 code=$3
  [[ $code -eq 0 ]] || fail "$what: status $code"
  [[ $(grep -c 'Failure to save: could not write the file keep.txt\.$' <<<"$printed") -eq 1 ]] ||
    fail "$what: no failure message"
  cmp -s keep.txt earlier.txt || fail "$what: keep.txt changed"
  [[ $(ls -A | tr '\n' ' ') == "$files" ]] || fail "$what: files left: $(ls -A | tr '\n' ' ')"
}

printf 'SAVE keep ;\n' | "$shell" >/dev/null || fail "first save: status $?"
cp -p keep.txt earlier.txt
for ((i = 0; i < 3000; i++)); do
  echo 'INSERT INTO Food VALUES FROM ( "Eggs" "Taco" "Steak" ) ;'
done >long.in
echo 'SAVE keep ;' >>long.in
files=$(ls -A | tr '\n' ' ')

# A log that no longer fits under a 64 KiB file size limit. Standard output
# is a pipe, which the limit does not reach.
printed=$(ulimit -f 64 && "$shell" <long.in)
check_kept "file size limit" "$printed" $?

# A folder the user may not write. Root writes anyway, so root runs the shell
# as another user when it can.
chmod 0555 .
if [[ $(id -u) -ne 0 ]]; then
  printed=$("$shell" <long.in)
  check_kept "read-only folder" "$printed" $?
elif command -v setpriv >/dev/null; then
  printed=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$shell" <long.in)
  check_kept "read-only folder" "$printed" $?
fi
chmod 0755 .

# A link to a device that takes nothing stays a link.
ln -s /dev/full full.txt
printed=$(printf 'SAVE full ;\n' | "$shell")
grep -q 'Failure to save: could not write the file full.txt\.$' <<<"$printed" ||
  fail "/dev/full: no failure message"
[[ $(readlink full.txt) == /dev/full ]] || fail "/dev/full: the link was replaced"

# In a sticky folder writable by all (as /tmp), another user's link named
# log.txt is not followed, as the kernel would not follow it: the file it
# leads to stays as it was. Only root can give a link to another user; the
# user's own link there is followed, which needs no root.
mkdir shared secret
chmod 1777 shared
echo victim >secret/victim
ln -s ../secret/victim shared/log.txt
if [[ $(id -u) -eq 0 ]]; then
  chown -h 54321 shared/log.txt
  [[ $(stat -c %u shared/log.txt) == 54321 ]] || fail "sticky folder: the link is not another's"
  printed=$(cd shared && printf 'SAVE log ;\n' | "$shell")
  grep -q 'Failure to save: could not write the file log.txt\.$' <<<"$printed" ||
    fail "sticky folder: no failure message for another's link"
  [[ $(cat secret/victim) == victim ]] || fail "sticky folder: another's link was followed"
  [[ $(ls -A shared) == log.txt ]] || fail "sticky folder: files left: $(ls -A shared)"
  chown -h 0 shared/log.txt
else
  echo "sticky folder: another user's link not tried (needs root to make one)"
fi
printed=$(cd shared && printf 'SAVE log ;\n' | "$shell")
grep -q 'Failure to save' <<<"$printed" && fail "sticky folder: the user's own link was refused"
[[ $(cat secret/victim) == 'SAVE log ;' ]] || fail "sticky folder: the user's own link was not followed"
rm -r shared secret

# A save that works still replaces the file, keeping its mode.
chmod 0600 keep.txt
"$shell" <long.in >/dev/null || fail "save: status $?"
[[ $(wc -l <keep.txt) -eq 3001 ]] || fail "save: keep.txt holds $(wc -l <keep.txt) lines"
[[ $(stat -c %a keep.txt) == 600 ]] || fail "save: mode $(stat -c %a keep.txt)"

((status == 0)) && echo "ok"
exit $status
