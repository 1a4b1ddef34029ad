#!/bin/bash
# Races dbshell against the sqlite3 command-line shell on the same rows, and
# against an earlier build of dbshell when one is given. Times come from
# hyperfine, peak memory from /usr/bin/time.
#
# usage: bench/shell_vs_sqlite.sh [--smoke] [--baseline EXE | --baseline-commit REV]
#                                 [--rounds R] [--out DIR] [--save-dir DIR] [--no-chart]
#                                 [--publish] BUILD_DIR
#
# BUILD_DIR holds the dbshell to measure; build/release is built first when it
# holds none. The workload, for N = 10000, 100000 and 1000000: a CREATE TABLE
# of three VARCHAR(20) columns, then N INSERTs of distinct short values; for
# `sqlite3 :memory:` the same rows as SQL inside one BEGIN/COMMIT. Standard
# output goes to /dev/null, every run must end with status 0.
#
# Each N is timed in R rounds (default 6). A round is one hyperfine run of
# every command, 5, 2 or 1 runs each for the three sizes (the first round
# starts each command with a warm-up run), the commands in an order rotated
# from round to round: the commands alternate, so that a change of the
# machine's load meets all of them. The figures are the median, minimum and
# maximum over all the rounds' runs, and beside them the mean CPU time (user
# and system) that hyperfine reports. After the timing, every command runs
# three more times under /usr/bin/time; its peak is the largest maximum
# resident set size of those runs.
#
# Two statements are also timed on their own, for each dbshell:
#   - SAVE of the log of the 1000000-INSERT script: that script followed by 6
#     lines "SAVE save_I ;". One SAVE is the time from the last write of one
#     file to the last write of the next (their modification times, which the
#     kernel keeps in steps of a few milliseconds: over 5 intervals the error
#     is below a fifth of a step). As a cross-check, the difference between
#     the medians of the runs with and without the SAVE lines, divided by 6,
#     with its standard error.
#   - SHOW of the 100000-row table: that script followed by 40 lines
#     "SHOW t ;"; one SHOW is the difference of the medians divided by 40,
#     with its standard error (40, as 10 SHOWs of some 5 ms each were not
#     above the noise of the 100000 INSERTs on a loaded machine).
#   A difference that is not twice its standard error is marked as noise.
#
# --baseline EXE         an earlier dbshell (or the build folder holding it),
#                        run in the same rounds; its output, exit status and
#                        saved logs are compared with the measured build's.
# --baseline-commit REV  the same for a commit of this repository: it is
#                        checked out with `git worktree add --detach` into a
#                        temporary folder and built there (release preset,
#                        $BUILD_JOBS parallel jobs, default 6), then removed.
# --rounds R             R rounds (default 6; 1 with --smoke).
# --out DIR              where the hyperfine exports (JSON and Markdown per
#                        round), the merged times, the report and the chart go
#                        (default build/bench/shell_vs_sqlite-DATE-TIME).
# --save-dir DIR         the working folder of the runs, where SAVE writes:
#                        by default /dev/shm when it is a tmpfs, else $TMPDIR.
#                        On a disk the time of a SAVE varies with the
#                        writeback of earlier files (from 18 to 82 ms for the
#                        same build, where a tmpfs gives 35 to 38 ms).
# --no-chart             no chart (gnuplot is then not needed).
# --publish              also copies the chart to docs/bench/shell_vs_sqlite.svg
#                        and writes its caption (date, `nproc`, builds, the
#                        figures) between the shell_vs_sqlite markers of
#                        README.md; then commit both.
# --smoke                N = 1000, one round of one run without warm-up, no
#                        chart: a completion check for CI that also checks
#                        the saved logs' line counts. Not a timed test.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
self=${BASH_SOURCE[0]}

usage() {
  sed -n '/^# usage:/,/^#$/ { /^#$/d; s/^# \{0,1\}//; p }' "$self" >&2
  echo "(--help for the whole description)" >&2
  exit 2
}

smoke=0 chart=1 publish=0 rounds="" out="" save_dir="" build="" baseline="" baseline_rev=""
while (($#)); do
  case $1 in
    --smoke) smoke=1 ;;
    --no-chart) chart=0 ;;
    --publish) publish=1 ;;
    --baseline | --baseline-commit | --rounds | --out | --save-dir)
      if (($# < 2)); then
        echo "$1 needs a value" >&2
        usage
      fi
      case $1 in
        --baseline) baseline=$2 ;;
        --baseline-commit) baseline_rev=$2 ;;
        --rounds) rounds=$2 ;;
        --out) out=$2 ;;
        --save-dir) save_dir=$2 ;;
      esac
      shift
      ;;
    -h | --help)
      awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$self"
      exit 0
      ;;
    -*)
      echo "unknown option: $1" >&2
      usage
      ;;
    *)
      if [[ -n $build ]]; then
        echo "one BUILD_DIR only: $build and $1" >&2
        usage
      fi
      build=$1
      ;;
  esac
  shift
done
[[ -n $build ]] || usage
if [[ -n $baseline && -n $baseline_rev ]]; then
  echo "--baseline and --baseline-commit exclude each other" >&2
  usage
fi
if ((smoke)); then
  chart=0
  if ((publish)); then
    echo "--publish needs a full run, not --smoke" >&2
    exit 2
  fi
fi
rounds=${rounds:-$((smoke ? 1 : 6))}
if [[ ! $rounds =~ ^[1-9][0-9]*$ ]]; then
  echo "--rounds takes a positive number, not '$rounds'" >&2
  exit 2
fi
if ((publish)); then
  chart=1
fi

missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v jq >/dev/null || missing+=(jq)
command -v sqlite3 >/dev/null || missing+=(sqlite3)
[[ -x /usr/bin/time ]] || missing+=(time)
if ((chart)); then
  command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
fi
if ((${#missing[@]})); then
  echo "missing Debian packages: ${missing[*]} (apt-get install ${missing[*]})" >&2
  exit 1
fi
sqlite=$(command -v sqlite3)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/shell_vs_sqlite.XXXXXX")
baseline_tree=""
cleanup() {
  if [[ -n $baseline_tree ]]; then
    git -C "$repo" worktree remove --force "$baseline_tree" >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
  if [[ -n ${work:-} ]]; then
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- The builds ---------------------------------------------------------------

# describe_build DIR: the commit of the source tree DIR was configured from,
# "-dirty" when that tree has uncommitted changes, or "?" when unknown.
describe_build() {
  local source
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
  if [[ -z $source ]] || ! git -C "$source" rev-parse --short HEAD 2>/dev/null; then
    echo "?"
    return
  fi
  if [[ -n $(git -C "$source" status --porcelain --untracked-files=no 2>/dev/null) ]]; then
    echo "-dirty"
  fi
}
describe() { describe_build "$1" | paste -s -d '\0' -; }

if [[ ! -x $build/dbshell ]]; then
  if [[ $(realpath -m "$build") != "$repo/build/release" ]]; then
    echo "no $build/dbshell (build it, or give build/release, which is built here)" >&2
    exit 1
  fi
  echo "no $build/dbshell: building the release preset" >&2
  (cd "$repo" && cmake --preset release >&2 &&
    cmake --build --preset release --target dbshell -j "${BUILD_JOBS:-6}" >&2)
fi
shell=$(realpath "$build/dbshell")
shell_label="$(describe "$(dirname "$shell")") ($build)"

if [[ -n $baseline_rev ]]; then
  sha=$(git -C "$repo" rev-parse --verify --quiet "$baseline_rev^{commit}") || {
    echo "no commit $baseline_rev in $repo" >&2
    exit 1
  }
  baseline_tree=$tmp/baseline-src
  echo "building the baseline ${sha:0:7} in $baseline_tree" >&2
  git -C "$repo" worktree add --detach "$baseline_tree" "$sha" >&2
  (cd "$baseline_tree" && cmake --preset release >&2 &&
    cmake --build --preset release --target dbshell -j "${BUILD_JOBS:-6}" >&2)
  baseline=$baseline_tree/build/release/dbshell
fi
if [[ -n $baseline ]]; then
  [[ -d $baseline ]] && baseline=$baseline/dbshell
  if [[ ! -x $baseline ]]; then
    echo "the baseline $baseline is no executable" >&2
    exit 1
  fi
  baseline=$(realpath "$baseline")
  if [[ -n $baseline_rev ]]; then
    baseline_label="${sha:0:7} (built from --baseline-commit $baseline_rev)"
  else
    baseline_label="$(describe "$(dirname "$baseline")") ($baseline)"
  fi
fi

stamp=$(date +%Y%m%d-%H%M%S)
out=${out:-$repo/build/bench/shell_vs_sqlite-$stamp}
mkdir -p "$out"
out=$(realpath "$out")
if [[ -z $save_dir ]]; then
  if [[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs && -w /dev/shm ]]; then
    save_dir=/dev/shm
  else
    save_dir=${TMPDIR:-/tmp}
  fi
fi
work=$(mktemp -d "$save_dir/shell_vs_sqlite-runs.XXXXXX")

# --- The scripts --------------------------------------------------------------

if ((smoke)); then
  sizes=(1000)
  save_n=1000 show_n=1000
else
  sizes=(10000 100000 1000000)
  save_n=1000000 show_n=100000
fi
saves=6  # SAVE lines at the end of the SAVE script
shows=40 # SHOW lines at the end of the SHOW script

# generate N: writes shell_N.txt, sql_N.txt and, where N is measured for
# them, shell_N_save.txt and shell_N_show.txt.
generate() {
  local n=$1 i
  awk -v n="$n" 'BEGIN {
      print "CREATE TABLE t ( a VARCHAR(20) , b VARCHAR(20) , c VARCHAR(20) ) ;"
      for (i = 1; i <= n; i++) printf "INSERT INTO t VALUES FROM ( \"a%d\" , \"b%d\" , \"c%d\" ) ;\n", i, i, i
    }' >"$tmp/shell_$n.txt"
  awk -v n="$n" 'BEGIN {
      print "CREATE TABLE t ( a VARCHAR(20) , b VARCHAR(20) , c VARCHAR(20) );"
      print "BEGIN;"
      for (i = 1; i <= n; i++) printf "INSERT INTO t VALUES ( \x27a%d\x27 , \x27b%d\x27 , \x27c%d\x27 );\n", i, i, i
      print "COMMIT;"
    }' >"$tmp/sql_$n.txt"
  if ((n == save_n)); then
    { cat "$tmp/shell_$n.txt" && for ((i = 1; i <= saves; i++)); do echo "SAVE save_$i ;"; done; } \
      >"$tmp/shell_${n}_save.txt"
  fi
  if ((n == show_n)); then
    { cat "$tmp/shell_$n.txt" && for ((i = 0; i < shows; i++)); do echo "SHOW t ;"; done; } \
      >"$tmp/shell_${n}_show.txt"
  fi
}

# The commands of one size, by name: dbshell, baseline and sqlite3 run the
# workload; NAME+SAVE and NAME+SHOW the workload with the SAVE or SHOW lines.
commands_for() {
  local n=$1 shells=(dbshell)
  [[ -n $baseline ]] && shells+=(baseline)
  printf '%s\n' "${shells[@]}" sqlite3
  if ((n == save_n)); then printf '%s+SAVE\n' "${shells[@]}"; fi
  if ((n == show_n)); then printf '%s+SHOW\n' "${shells[@]}"; fi
}

# argv_of NAME: the executable and arguments of a command, one per line.
argv_of() {
  case $1 in
    dbshell*) echo "$shell" ;;
    baseline*) echo "$baseline" ;;
    sqlite3) printf '%s\n' "$sqlite" :memory: ;;
  esac
}

input_of() {
  case $1 in
    sqlite3) echo "$tmp/sql_$2.txt" ;;
    *+SAVE) echo "$tmp/shell_$2_save.txt" ;;
    *+SHOW) echo "$tmp/shell_$2_show.txt" ;;
    *) echo "$tmp/shell_$2.txt" ;;
  esac
}

# command_line NAME N: the command as a bash command line for hyperfine.
command_line() {
  local -a argv
  mapfile -t argv < <(argv_of "$1")
  printf '%q ' "${argv[@]}"
  printf '< %q' "$(input_of "$1" "$2")"
}

runs_for() {
  if ((smoke)); then echo 1; elif (($1 >= 1000000)); then echo 1; elif (($1 >= 100000)); then echo 2; else echo 5; fi
}

# --- Statistics ---------------------------------------------------------------

# stats: reads numbers, one a line; prints their median, minimum, maximum,
# count and the standard error of the median (1.2533 sigma / sqrt(count), 0
# for a single value).
stats() {
  sort -g | awk '{ v[NR] = $1; s += $1; q += $1 * $1 }
    END {
      if (NR == 0) { print "nan nan nan 0 nan"; exit }
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      var = NR > 1 ? (q - s * s / NR) / (NR - 1) : 0
      if (var < 0) var = 0
      printf "%.6f %.6f %.6f %d %.6f\n", m, v[1], v[NR], NR, 1.2533 * sqrt(var / NR)
    }'
}

# times_of N NAME: every timed run of a command, in seconds.
times_of() { awk -F '\t' -v n="$1" -v c="$2" '$1 == n && $2 == c { print $3 }' "$out/times.tsv"; }

# cpu_of N NAME: the mean CPU time (user and system) of a command's runs,
# from hyperfine's mean of each round weighted by the round's runs. On a
# loaded machine it varies less than the wall time, which includes the waits
# for a core.
cpu_of() {
  awk -F '\t' -v n="$1" -v c="$2" '$1 == n && $2 == c { t += $3 * $4; k += $4 }
    END { printf "%.6f\n", k ? t / k : 0 }' "$out/cpu.tsv"
}

declare -A med lo hi count se cpu peak digest

# --- Measuring ----------------------------------------------------------------

echo "cores (nproc): $(nproc)"
echo "dbshell:  $shell_label"
[[ -n $baseline ]] && echo "baseline: $baseline_label"
echo "sqlite3:  $("$sqlite" --version | cut -d' ' -f1)"
echo "results:  $out"
echo "runs in:  $work ($(stat -f -c %T "$work"))"
echo

: >"$out/times.tsv"
: >"$out/cpu.tsv"
declare -A save_inside
for n in "${sizes[@]}"; do
  generate "$n"
  mapfile -t names < <(commands_for "$n")
  runs=$(runs_for "$n")
  for ((r = 1; r <= rounds; r++)); do
    warmup=$((smoke || r > 1 ? 0 : 1))
    # Rotate the order of the commands by one each round.
    args=()
    for ((i = 0; i < ${#names[@]}; i++)); do
      name=${names[$(((i + r - 1) % ${#names[@]}))]}
      args+=(-n "$name" "$(command_line "$name" "$n")")
    done
    echo "== N=$n, round $r of $rounds" >&2
    (cd "$work" && hyperfine -S bash --warmup "$warmup" --runs "$runs" --output null \
      --prepare "rm -f save_*.txt" \
      --export-json "$out/N$n-round$r.json" --export-markdown "$out/N$n-round$r.md" \
      "${args[@]}") >&2
    jq -r --arg n "$n" '.results[] | .command as $c | .times[] | "\($n)\t\($c)\t\(.)"' \
      "$out/N$n-round$r.json" >>"$out/times.tsv"
    jq -r --arg n "$n" '.results[] | "\($n)\t\(.command)\t\(.user + .system)\t\(.times | length)"' \
      "$out/N$n-round$r.json" >>"$out/cpu.tsv"
  done

  # Peak memory, and the output that the baseline's must equal.
  for name in "${names[@]}"; do
    mapfile -t argv < <(argv_of "$name")
    input=$(input_of "$name" "$n")
    kb=() inside=()
    for ((m = 0; m < (smoke ? 1 : 3); m++)); do
      rm -f "$work"/save_*.txt "$tmp/rss"
      status=0
      sum=$(cd "$work" && /usr/bin/time -f %M -o "$tmp/rss" "${argv[@]}" <"$input" 2>"$tmp/stderr" |
        md5sum | cut -d' ' -f1) || status=$?
      if ((status != 0)); then
        echo "FAILED (exit status $status): $name < $(basename "$input")" >&2
        tail -n 5 "$tmp/stderr" >&2 || true
        exit 1
      fi
      kb+=("$(tail -n 1 "$tmp/rss")")
      digest[$n,$name]=$sum
      if [[ $name == *+SAVE ]]; then
        # Save I holds every line so far: the CREATE, N INSERTs and I SAVEs.
        for ((i = 1; i <= saves; i++)); do
          if [[ ! -f $work/save_$i.txt ]]; then
            echo "FAILED: $name wrote no save_$i.txt" >&2
            exit 1
          fi
          lines=$(wc -l <"$work/save_$i.txt")
          if ((lines != n + 1 + i)); then
            echo "FAILED: $name: save_$i.txt has $lines lines, expected $((n + 1 + i))" >&2
            exit 1
          fi
        done
        digest[$n,$name,log]=$(md5sum <"$work/save_$saves.txt" | cut -d' ' -f1)
        first=$(stat -c %.9Y "$work/save_1.txt")
        last=$(stat -c %.9Y "$work/save_$saves.txt")
        inside+=("$(awk -v a="$first" -v b="$last" -v k=$((saves - 1)) 'BEGIN { printf "%.6f", (b - a) / k }')")
      fi
    done
    peak[$n,$name]=$(printf '%s\n' "${kb[@]}" | sort -g | tail -n 1)
    if ((${#inside[@]})); then
      save_inside[$name]=$(printf '%s\n' "${inside[@]}" | stats | cut -d' ' -f1)
    fi
    read -r "med[$n,$name]" "lo[$n,$name]" "hi[$n,$name]" "count[$n,$name]" "se[$n,$name]" \
      < <(times_of "$n" "$name" | stats)
    cpu[$n,$name]=$(cpu_of "$n" "$name")
  done
  rm -f "$tmp/shell_$n"*.txt "$tmp/sql_$n.txt" "$work"/save_*.txt
done

# --- Report -------------------------------------------------------------------

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
shells=(dbshell)
[[ -n $baseline ]] && shells+=(baseline)
largest=${sizes[-1]}

{
  echo "# dbshell against sqlite3"
  echo
  echo "- date: $(date '+%Y-%m-%d %H:%M %Z'), cores (nproc): $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "- dbshell: $shell_label"
  [[ -n $baseline ]] && echo "- baseline: $baseline_label"
  echo "- sqlite3: $("$sqlite" --version | cut -d' ' -f1), \`sqlite3 :memory:\`, one transaction"
  echo "- workload: CREATE TABLE of three VARCHAR(20) columns, then N INSERTs; output to /dev/null"
  echo "- $rounds round(s) of hyperfine per N, the commands alternating; peak memory from /usr/bin/time"
  echo "- the runs write their SAVE files to $save_dir ($(stat -f -c %T "$work"))"
  echo
  echo "| N | command | median [s] | min [s] | max [s] | runs | CPU mean [s] | peak [MiB] |"
  echo "|---:|:---|---:|---:|---:|---:|---:|---:|"
  for n in "${sizes[@]}"; do
    while read -r name; do
      printf '| %s | %s | %.3f | %.3f | %.3f | %d | %.3f | %s |\n' "$n" "$name" "${med[$n,$name]}" \
        "${lo[$n,$name]}" "${hi[$n,$name]}" "${count[$n,$name]}" "${cpu[$n,$name]}" \
        "$(mib "${peak[$n,$name]}")"
    done < <(commands_for "$n")
  done
  echo
  echo "Ratios at N=$largest (median wall time; mean CPU time; peak memory):"
  # ratios A B: the three ratios of command A to command B.
  ratios() {
    printf -- '- %s / %s: %s; %s; %s\n' "$1" "$2" "$(ratio "${med[$largest,$1]}" "${med[$largest,$2]}")" \
      "$(ratio "${cpu[$largest,$1]}" "${cpu[$largest,$2]}")" \
      "$(ratio "${peak[$largest,$1]}" "${peak[$largest,$2]}")"
  }
  for name in "${shells[@]}"; do
    ratios "$name" sqlite3
  done
  if [[ -n $baseline ]]; then
    ratios dbshell baseline
  fi
  if ((${#sizes[@]} > 1)); then
    from=${sizes[-2]}
    echo
    echo "Growth from N=$from to N=$largest (time; peak memory):"
    for name in "${shells[@]}" sqlite3; do
      printf -- '- %s: %sx; %sx\n' "$name" "$(ratio "${med[$largest,$name]}" "${med[$from,$name]}")" \
        "$(ratio "${peak[$largest,$name]}" "${peak[$from,$name]}")"
    done
  fi
  echo
  # one_statement N NAME KIND K: the time of one of the K statements of kind
  # KIND, from the difference of the medians of NAME+KIND and NAME, with its
  # standard error.
  one_statement() {
    awk -v a="${med[$1,$2+$3]}" -v b="${med[$1,$2]}" -v sa="${se[$1,$2+$3]}" -v sb="${se[$1,$2]}" \
      -v k="$4" -v runs="${count[$1,$2]}" 'BEGIN {
        d = (a - b) / k; e = sqrt(sa * sa + sb * sb) / k
        if (runs < 2) { printf "%.1f ms (one run: no error estimate)", d * 1000; exit }
        printf "%.1f ms ± %.1f", d * 1000, e * 1000
        if (d < 2 * e) printf " (not above the noise)"
      }'
  }
  echo "One SAVE of the log of the $save_n-INSERT script, $saves SAVEs a run:"
  for name in "${shells[@]}"; do
    printf -- '- %s: %s ms from the last write of one file to that of the next (median of the runs);\n' \
      "$name" "$(awk -v s="${save_inside[$name+SAVE]}" 'BEGIN { printf "%.1f", s * 1000 }')"
    printf '  cross-check, difference of the medians / %d: %s\n' "$saves" \
      "$(one_statement "$save_n" "$name" SAVE "$saves")"
  done
  echo
  echo "One SHOW of the $show_n-row table, $shows SHOWs a run, difference of the medians / $shows:"
  for name in "${shells[@]}"; do
    printf -- '- %s: %s\n' "$name" "$(one_statement "$show_n" "$name" SHOW "$shows")"
  done
  if [[ -n $baseline ]]; then
    echo
    differ=()
    for n in "${sizes[@]}"; do
      for kind in "" +SAVE +SHOW; do
        [[ -n ${digest[$n,dbshell$kind]:-} ]] || continue
        [[ ${digest[$n,dbshell$kind]} == "${digest[$n,baseline$kind]}" ]] || differ+=("output of dbshell$kind at N=$n")
      done
      if [[ -n ${digest[$n,dbshell+SAVE,log]:-} &&
        ${digest[$n,dbshell+SAVE,log]} != "${digest[$n,baseline+SAVE,log]}" ]]; then
        differ+=("saved log at N=$n")
      fi
    done
    if ((${#differ[@]})); then
      echo "WARNING: dbshell and the baseline differ: ${differ[*]}"
    else
      echo "dbshell and the baseline wrote the same output and saved logs, byte for byte, and ended with status 0."
    fi
  fi
  if ((smoke)); then
    echo
    echo "smoke run: every run ended with status 0; every saved log has every line"
  fi
} | tee "$out/report.md"

# --- Chart --------------------------------------------------------------------

if ((chart)); then
  title="dbshell against sqlite3: N INSERTs of three short values ($(date +%Y-%m-%d), $(nproc) cores)"
  plots_time=() plots_memory=()
  styles=("lc rgb '#1f77b4' pt 7" "lc rgb '#7f7f7f' pt 5 dt 2" "lc rgb '#d62728' pt 9")
  s=0
  for name in "${shells[@]}" sqlite3; do
    for n in "${sizes[@]}"; do
      printf '%s %s %s %s %s\n' "$n" "${med[$n,$name]}" "${lo[$n,$name]}" "${hi[$n,$name]}" \
        "$(mib "${peak[$n,$name]}")"
    done >"$out/chart-$name.dat"
    case $name in
      dbshell) label="dbshell ${shell_label%% *}" ;;
      baseline) label="dbshell ${baseline_label%% *} (baseline)" ;;
      sqlite3) label="sqlite3 :memory:" ;;
    esac
    plots_time+=("'$out/chart-$name.dat' using 1:2:3:4 with yerrorlines ${styles[$s]} lw 2 title '$label'")
    plots_memory+=("'$out/chart-$name.dat' using 1:5 with linespoints ${styles[$s]} lw 2 title '$label'")
    s=$((s + 1))
  done
  join() {
    local IFS=,
    echo "$*"
  }
  cat >"$out/chart.gp" <<EOF
set terminal svg size 1000,440 dynamic enhanced font 'sans,12' background rgb 'white'
set output '$out/shell_vs_sqlite.svg'
set multiplot layout 1,2 title "$title"
set logscale xy
set xrange [6000:1600000]
set format x '10^{%L}'
set xlabel 'N (rows inserted)'
set grid
set key top left Left reverse
set ylabel 'wall time [s], median and min-max'
plot $(join "${plots_time[@]}")
set ylabel 'peak resident memory [MiB]'
plot $(join "${plots_memory[@]}")
unset multiplot
EOF
  gnuplot "$out/chart.gp"
  echo
  echo "chart: $out/shell_vs_sqlite.svg"
fi

if ((publish)); then
  mkdir -p "$repo/docs/bench"
  cp "$out/shell_vs_sqlite.svg" "$repo/docs/bench/shell_vs_sqlite.svg"
  {
    echo "![dbshell against sqlite3: time and peak memory against N](docs/bench/shell_vs_sqlite.svg)"
    echo
    echo "Measured on $(date +%Y-%m-%d) on a machine with $(nproc) cores (\`nproc\`) by"
    echo "\`bench/shell_vs_sqlite.sh --publish\`: dbshell ${shell_label%% *}$([[ -n $baseline ]] && echo ", the baseline ${baseline_label%% *}")"
    echo "and sqlite3 $("$sqlite" --version | cut -d' ' -f1); wall times over $rounds rounds of hyperfine, load average $(cut -d' ' -f1 /proc/loadavg)."
    echo
    echo "| N | command | median [s] | min [s] | max [s] | CPU mean [s] | peak [MiB] |"
    echo "|---:|:---|---:|---:|---:|---:|---:|"
    for n in "${sizes[@]}"; do
      for name in "${shells[@]}" sqlite3; do
        printf '| %s | %s | %.3f | %.3f | %.3f | %.3f | %s |\n' "$n" "$name" "${med[$n,$name]}" \
          "${lo[$n,$name]}" "${hi[$n,$name]}" "${cpu[$n,$name]}" "$(mib "${peak[$n,$name]}")"
      done
    done
  } >"$out/caption.md"
  begin='<!-- shell_vs_sqlite: begin, written by bench/shell_vs_sqlite.sh --publish -->'
  end='<!-- shell_vs_sqlite: end -->'
  if ! grep -qxF "$begin" "$repo/README.md" || ! grep -qxF "$end" "$repo/README.md"; then
    echo "README.md lacks the lines $begin and $end" >&2
    exit 1
  fi
  awk -v begin="$begin" -v end="$end" -v caption="$out/caption.md" '
    $0 == begin { print; while ((getline line < caption) > 0) print line; skip = 1; next }
    $0 == end { skip = 0 }
    !skip' "$repo/README.md" >"$tmp/README.md"
  cp "$tmp/README.md" "$repo/README.md"
  echo "published: docs/bench/shell_vs_sqlite.svg and its caption in README.md"
fi
