# Sourced by the package checks (bash): a work folder removed at exit, the
# failure count, and dpkg on scratch roots of their own.
#   fail MESSAGE...        prints the message and marks the check failed
#   scratch_root DIR       makes DIR an empty dpkg root
#   dpkg_in DIR ARGS...    dpkg on that root, without the dependencies it
#                          lacks, its output appended to $work/dpkg.log
#   left_behind DIR        the files under DIR outside dpkg's own database
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "$*"
  status=1
}
scratch_root() {
  mkdir -p "$1/var/lib/dpkg/info" "$1/var/lib/dpkg/updates"
  touch "$1/var/lib/dpkg/status"
}
dpkg_in() {
  local root=$1
  shift
  dpkg --root="$root" --force-depends --force-not-root "$@" >>"$work/dpkg.log" 2>&1
}
left_behind() {
  (cd "$1" && find . -mindepth 1 ! -path './var/lib/dpkg*' ! -path ./var ! -path ./var/lib)
}
