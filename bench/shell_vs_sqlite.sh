#!/bin/bash
# Races dbshell against the sqlite3 command-line shell on the same rows.
#
#   bench/shell_vs_sqlite.sh [--smoke] [BUILD_DIR]
#
# BUILD_DIR holds the dbshell to measure (default build/release); when it has
# none, the release preset is configured and built first. For N = 100000 and
# 1000000 the script generates a CREATE TABLE of three VARCHAR(20) columns
# followed by N INSERT statements with distinct short values, and the same
# rows as SQL inside one BEGIN/COMMIT for `sqlite3 :memory:`. Both run
# alternately, standard output to /dev/null, several times; the table gives
# the median wall time of each, their ratio (shell / sqlite) and each one's
# peak resident memory (the largest over the repetitions).
#
# The second workload times two statements on their own:
#   - SAVE of the command log of the 1000000-insert script: the script ends
#     with "SAVE big ;" and "SAVE mark ;", each writing the whole log of about
#     a million lines. The time of one SAVE is taken inside the run: from the
#     creation of big.txt to the creation of mark.txt (the files' birth
#     stamps), that is the whole first SAVE (open, write, close) plus the
#     reading of the next line. It does not depend on how the log is split
#     into writes. As a cross-check the script also prints half the
#     difference between the medians of the runs with and without the two
#     SAVE lines, which the noise of the million inserts blurs.
#   - SHOW of the 100000-row table: the script ends with ten "SHOW t ;"
#     lines; one SHOW takes a tenth of the difference between the medians of
#     the runs with and without them (ten, so that the figure stands above
#     the noise of the inserts).
#
# --smoke: N = 1000 only, one repetition of every run; checks that each run
# completes with exit status 0 and that the saved log has every line. It is a
# completion check, not a timed test.
#
# Wall time is read from bash's EPOCHREALTIME around each run, peak resident
# memory from /usr/bin/time; without it, from a small wait4() wrapper
# compiled into the temporary directory; without a C compiler it is not shown.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

smoke=0
build=""
for arg in "$@"; do
  case $arg in
    --smoke) smoke=1 ;;
    -h | --help)
      awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"
      exit 0
      ;;
    -*)
      echo "unknown option: $arg" >&2
      exit 2
      ;;
    *) build=$arg ;;
  esac
done
build=${build:-$repo/build/release}

if [[ ! -x $build/dbshell ]]; then
  echo "no $build/dbshell: building the release preset into $repo/build/release" >&2
  (cd "$repo" && cmake --preset release >&2 && cmake --build --preset release --target dbshell >&2)
  build=$repo/build/release
  if [[ ! -x $build/dbshell ]]; then
    echo "the release build made no $build/dbshell" >&2
    exit 1
  fi
fi
shell=$(cd "$build" && pwd)/dbshell

if ! command -v sqlite3 >/dev/null; then
  echo "sqlite3 is not installed (Debian package sqlite3)" >&2
  exit 1
fi
sqlite=$(command -v sqlite3)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/shell_vs_sqlite.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM

# --- How each run is measured -------------------------------------------------

if [[ -x /usr/bin/time ]]; then
  rss_method=usr-bin-time
elif command -v cc >/dev/null; then
  rss_method=wrapper
  cat >"$tmp/peak.c" <<'EOF'
/* Runs argv[1..] and writes the child's peak resident set size in KiB to
   the file argv[1]; exits with the child's status. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) { execvp(argv[2], argv + 2); _exit(127); }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return 2;
  FILE* out = fopen(argv[1], "w");
  if (out == NULL) return 2;
  fprintf(out, "%ld\n", usage.ru_maxrss);
  fclose(out);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
EOF
  cc -O2 -o "$tmp/peak" "$tmp/peak.c"
else
  rss_method=none
fi

# run INPUT COMMAND...: runs COMMAND in the temporary directory with INPUT on
# standard input and standard output to /dev/null. Sets `wall` (seconds) and
# `peak_kb` (KiB, or empty). Ends the script if the command fails.
run() {
  local input=$1
  shift
  local status=0 t0 t1
  rm -f "$tmp/big.txt" "$tmp/mark.txt" "$tmp/rss"
  t0=$EPOCHREALTIME
  case $rss_method in
    usr-bin-time) (cd "$tmp" && /usr/bin/time -f %M -o "$tmp/rss" "$@" <"$input" >/dev/null 2>"$tmp/stderr") || status=$? ;;
    wrapper) (cd "$tmp" && "$tmp/peak" "$tmp/rss" "$@" <"$input" >/dev/null 2>"$tmp/stderr") || status=$? ;;
    none) (cd "$tmp" && "$@" <"$input" >/dev/null 2>"$tmp/stderr") || status=$? ;;
  esac
  t1=$EPOCHREALTIME
  if ((status != 0)); then
    echo "FAILED (exit status $status): $* < $(basename "$input")" >&2
    tail -n 5 "$tmp/stderr" >&2 || true
    exit 1
  fi
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
  peak_kb=""
  if [[ -s $tmp/rss ]]; then
    peak_kb=$(tail -n 1 "$tmp/rss")
  fi
}

# median VALUE...: the middle value (the mean of the two middle ones for an
# even count).
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) printf "%.6f", v[(NR + 1) / 2]; else printf "%.6f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# largest VALUE...: the largest value, or "n/a" without values.
largest() {
  if (($# == 0)); then
    echo n/a
  else
    printf '%s\n' "$@" | sort -g | tail -n 1
  fi
}

mb() {
  if [[ $1 == n/a ]]; then
    echo n/a
  else
    awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'
  fi
}

# --- The scripts --------------------------------------------------------------

# generate N: writes shell_N.txt, shell_N_save.txt, shell_N_show.txt and sql_N.txt.
generate() {
  local n=$1
  awk -v n="$n" 'BEGIN {
      print "CREATE TABLE t ( a VARCHAR(20) , b VARCHAR(20) , c VARCHAR(20) ) ;"
      for (i = 1; i <= n; i++) printf "INSERT INTO t VALUES FROM ( \"a%d\" , \"b%d\" , \"c%d\" ) ;\n", i, i, i
    }' >"$tmp/shell_$n.txt"
  { cat "$tmp/shell_$n.txt" && echo "SAVE big ;" && echo "SAVE mark ;"; } >"$tmp/shell_${n}_save.txt"
  { cat "$tmp/shell_$n.txt" && for ((s = 0; s < shows; s++)); do echo "SHOW t ;"; done; } >"$tmp/shell_${n}_show.txt"
  awk -v n="$n" 'BEGIN {
      print "CREATE TABLE t ( a VARCHAR(20) , b VARCHAR(20) , c VARCHAR(20) );"
      print "BEGIN;"
      for (i = 1; i <= n; i++) printf "INSERT INTO t VALUES ( \x27a%d\x27 , \x27b%d\x27 , \x27c%d\x27 );\n", i, i, i
      print "COMMIT;"
    }' >"$tmp/sql_$n.txt"
}

if ((smoke)); then
  sizes=(1000)
  show_n=1000
  save_n=1000
else
  sizes=(100000 1000000)
  show_n=100000
  save_n=1000000
fi
shows=10  # SHOW lines at the end of the SHOW script
reps_for() { if ((smoke)); then echo 1; elif (($1 >= 1000000)); then echo 3; else echo 5; fi; }

echo "cores (nproc): $(nproc)"
echo "dbshell: $shell"
echo "sqlite3: $("$sqlite" --version | cut -d' ' -f1)"
case $rss_method in
  usr-bin-time) echo "peak memory from: /usr/bin/time" ;;
  wrapper) echo "peak memory from: wait4() wrapper" ;;
  none) echo "peak memory: not measured (no /usr/bin/time, no cc)" ;;
esac
echo

declare -A shell_med sqlite_med shell_peak sqlite_peak
save_with="" save_without="" save_inside="" save_lines="" show_with="" show_without=""

for n in "${sizes[@]}"; do
  generate "$n"
  reps=$(reps_for "$n")
  shell_times=() sqlite_times=() shell_kb=() sqlite_kb=() save_times=() inside_times=() show_times=()
  for ((r = 0; r < reps; r++)); do
    run "$tmp/shell_$n.txt" "$shell"
    shell_times+=("$wall")
    [[ -n $peak_kb ]] && shell_kb+=("$peak_kb")

    run "$tmp/sql_$n.txt" "$sqlite" :memory:
    sqlite_times+=("$wall")
    [[ -n $peak_kb ]] && sqlite_kb+=("$peak_kb")

    if ((n == save_n)); then
      run "$tmp/shell_${n}_save.txt" "$shell"
      save_times+=("$wall")
      # Each SAVE holds every line so far, its own line included.
      for file in big:$((n + 2)) mark:$((n + 3)); do
        name=${file%%:*} expected=${file#*:}
        if [[ ! -f $tmp/$name.txt ]]; then
          echo "FAILED: SAVE wrote no $name.txt" >&2
          exit 1
        fi
        lines=$(wc -l <"$tmp/$name.txt")
        if ((lines != expected)); then
          echo "FAILED: $name.txt has $lines lines, expected $expected" >&2
          exit 1
        fi
      done
      save_lines=$((n + 2))
      # Creation of big.txt to creation of mark.txt, where the file system
      # keeps birth times (stat prints 0 or "-" where it does not).
      read -r born_big born_mark < <(stat -c '%.9W' "$tmp/big.txt" "$tmp/mark.txt" | paste -s -d " ")
      if [[ $born_big =~ ^[1-9][0-9.]*$ && $born_mark =~ ^[1-9][0-9.]*$ ]]; then
        inside_times+=("$(awk -v a="$born_big" -v b="$born_mark" 'BEGIN { printf "%.6f", b - a }')")
      fi
    fi

    if ((n == show_n)); then
      run "$tmp/shell_${n}_show.txt" "$shell"
      show_times+=("$wall")
    fi
  done

  shell_med[$n]=$(median "${shell_times[@]}")
  sqlite_med[$n]=$(median "${sqlite_times[@]}")
  shell_peak[$n]=$(largest ${shell_kb[@]+"${shell_kb[@]}"})
  sqlite_peak[$n]=$(largest ${sqlite_kb[@]+"${sqlite_kb[@]}"})
  if ((n == save_n)); then
    save_with=$(median "${save_times[@]}")
    save_without=${shell_med[$n]}
    if ((${#inside_times[@]})); then
      save_inside=$(median "${inside_times[@]}")
    fi
  fi
  if ((n == show_n)); then
    show_with=$(median "${show_times[@]}")
    show_without=${shell_med[$n]}
  fi
  rm -f "$tmp"/shell_"$n"*.txt "$tmp/sql_$n.txt"
done

# --- Report -------------------------------------------------------------------

printf '%-9s %15s %16s %7s %14s %15s\n' N "shell median s" "sqlite median s" ratio "shell peak MB" "sqlite peak MB"
for n in "${sizes[@]}"; do
  printf '%-9s %15.3f %16.3f %7.2f %14s %15s\n' "$n" "${shell_med[$n]}" "${sqlite_med[$n]}" \
    "$(awk -v a="${shell_med[$n]}" -v b="${sqlite_med[$n]}" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
    "$(mb "${shell_peak[$n]}")" "$(mb "${sqlite_peak[$n]}")"
done
if ((${#sizes[@]} > 1)); then
  first=${sizes[0]} last=${sizes[-1]}
  printf 'growth %s -> %s: shell %.2fx, sqlite %.2fx\n' "$first" "$last" \
    "$(awk -v a="${shell_med[$last]}" -v b="${shell_med[$first]}" 'BEGIN { print a / b }')" \
    "$(awk -v a="${sqlite_med[$last]}" -v b="${sqlite_med[$first]}" 'BEGIN { print a / b }')"
fi
echo "(ratio = shell / sqlite; peak MB = largest peak resident set over the runs, MiB)"
echo

echo "SAVE of a $save_lines-line log (the $save_n-insert script):"
if [[ -n $save_inside ]]; then
  printf '  one SAVE, inside the run (birth of big.txt to birth of mark.txt): %.3f s (median)\n' "$save_inside"
else
  echo "  one SAVE, inside the run: n/a (the file system keeps no birth times)"
fi
printf '  runs with two SAVEs %.3f s, without %.3f s: %.3f s per SAVE (half the difference of medians)\n' \
  "$save_with" "$save_without" "$(awk -v a="$save_with" -v b="$save_without" 'BEGIN { print (a - b) / 2 }')"
echo "SHOW of a $show_n-row table:"
printf '  runs with %d SHOWs %.3f s, without %.3f s: %.3f s per SHOW (difference of medians / %d)\n' \
  "$shows" "$show_with" "$show_without" "$(awk -v a="$show_with" -v b="$show_without" -v k="$shows" 'BEGIN { print (a - b) / k }')" "$shows"

if ((smoke)); then
  echo
  echo "smoke run: every run completed with exit status 0"
fi
