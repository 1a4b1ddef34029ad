#!/bin/bash
# Races dbshell against the sqlite3 command-line shell on the same rows, against
# a yardstick program when one is given, and against an earlier build of
# dbshell when one is given. Times come from hyperfine, peak memory from
# /usr/bin/time; every command runs pinned to one core.
#
# usage: bench/shell_vs_sqlite.sh [--smoke] [--large] [--workload W] [--yardstick SRC_OR_EXE]
#                                 [--baseline EXE | --baseline-commit REV] [--core C]
#                                 [--rounds R] [--large-rounds R] [--out DIR] [--save-dir DIR]
#                                 [--no-chart] [--publish] BUILD_DIR
#
# BUILD_DIR holds the dbshell to measure; build/release is built first when it
# holds none. A script, for N = 10000, 100000 and 1000000 (and 10000000 with
# --large): a CREATE TABLE of three VARCHAR(20) columns, then N INSERTs of one
# row each; for `sqlite3 :memory:` the same rows as SQL inside one
# BEGIN/COMMIT. Standard output goes to /dev/null, every run must end with
# status 0. The rows come from one of three workloads:
#   distinct   "aI", "bI", "cI" for row I: distinct short values.
#   repeating  "vI", "w(I mod 977)", "x(I mod 13)": one distinct column, one
#              of 977 values, one of 13.
#   varied     values drawn by a generator seeded here (no word list): made-up
#              words of 2 to 4 syllables, words with a number, numbers, two
#              words joined, and runs of words and numbers 20 to 40 bytes
#              long; some 1 in 100 values of a million rows repeats.
#
# Each N is timed in R rounds (default 6). A round is one hyperfine run of
# every command, 5, 2 or 1 runs each for N = 10000, 100000 and from 1000000
# (the first round starts each command with a warm-up run, except at 10000000),
# the commands in an order rotated from round to round: the commands
# alternate, so that a change of the machine's load meets all of them. The
# figures are the median, minimum and maximum over all the rounds' runs, and
# beside them the mean CPU time (user and system) that hyperfine reports.
# After the timing, every command runs three more times (once at 10000000)
# under /usr/bin/time; its peak is the largest maximum resident set size of
# those runs. hyperfine and /usr/bin/time run under `taskset -c C`, so every
# command and the shell that starts it share that one core.
#
# Two statements are also timed on their own, for each dbshell and workload:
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
# The report gives, per workload and N, the times, the time per row and the
# peaks, and the ratios the shell is held to: its peak over sqlite3's (at
# most 1), its time over the yardstick's (at most 1.2 at 1000000, 1.3 at
# 10000000) and its time at 10000000 over that at 1000000 (at most 10).
#
# --workload W           distinct, repeating, varied or all (the default); a
#                        comma-separated list, or the option repeated, runs
#                        several.
# --large                adds N = 10000000: several GiB of scripts under
#                        $TMPDIR and some minutes per workload. Not for CI.
# --yardstick SRC_OR_EXE the least program that does the INSERT script's work
#                        (it reads the script, writes the shell's output,
#                        keeps the log raw and the cells in arenas), run as
#                        `EXE raw arena` on the scripts without SAVE or SHOW.
#                        A .cpp is first built into --out with g++ -std=c++20
#                        -O2 -mavx2 ... -lzstd -llz4. Left out when not given.
# --baseline EXE         an earlier dbshell (or the build folder holding it),
#                        run in the same rounds; its output, exit status and
#                        saved logs are compared with the measured build's.
# --baseline-commit REV  the same for a commit of this repository: it is
#                        checked out with `git worktree add --detach` into a
#                        temporary folder and built there (release preset,
#                        $BUILD_JOBS parallel jobs, default 6), then removed.
# --core C               the core to pin to (default: the last, nproc - 1).
# --rounds R             R rounds (default 6; 1 with --smoke).
# --large-rounds R       R rounds at 10000000 (default: that of --rounds, at
#                        most 3).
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
#                        docs/BENCHMARKS.md; then commit both.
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

all_workloads=(distinct repeating varied)
smoke=0 large=0 chart=1 publish=0 rounds="" large_rounds="" out="" save_dir="" build=""
baseline="" baseline_rev="" yardstick_src="" core="" workload_args=()
while (($#)); do
  case $1 in
    --smoke) smoke=1 ;;
    --large) large=1 ;;
    --no-chart) chart=0 ;;
    --publish) publish=1 ;;
    --baseline | --baseline-commit | --rounds | --large-rounds | --out | --save-dir | --workload | \
      --yardstick | --core)
      if (($# < 2)); then
        echo "$1 needs a value" >&2
        usage
      fi
      case $1 in
        --baseline) baseline=$2 ;;
        --baseline-commit) baseline_rev=$2 ;;
        --rounds) rounds=$2 ;;
        --large-rounds) large_rounds=$2 ;;
        --out) out=$2 ;;
        --save-dir) save_dir=$2 ;;
        --workload) workload_args+=("$2") ;;
        --yardstick) yardstick_src=$2 ;;
        --core) core=$2 ;;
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
if [[ -n $yardstick_src && ! -f $yardstick_src ]]; then
  echo "no yardstick $yardstick_src" >&2
  exit 1
fi
if [[ -n $baseline && -n $baseline_rev ]]; then
  echo "--baseline and --baseline-commit exclude each other" >&2
  usage
fi
if ((smoke)); then
  chart=0
  if ((publish || large)); then
    echo "--publish and --large need a full run, not --smoke" >&2
    exit 2
  fi
fi
rounds=${rounds:-$((smoke ? 1 : 6))}
large_rounds=${large_rounds:-$((rounds < 3 ? rounds : 3))}
for value in "$rounds" "$large_rounds"; do
  if [[ ! $value =~ ^[1-9][0-9]*$ ]]; then
    echo "--rounds and --large-rounds take a positive number, not '$value'" >&2
    exit 2
  fi
done
if ((publish)); then
  chart=1
fi
core=${core:-$(($(nproc) - 1))}
if [[ ! $core =~ ^[0-9]+$ ]] || ! taskset -c "$core" true 2>/dev/null; then
  echo "--core takes the number of a core this process may run on, not '$core'" >&2
  exit 2
fi
pin=(taskset -c "$core")

# The workloads, in the order of all_workloads, each once.
((${#workload_args[@]})) || workload_args=(all)
declare -A wanted=()
for arg in "${workload_args[@]}"; do
  IFS=, read -r -a list <<<"$arg"
  for w in "${list[@]}"; do
    case $w in
      all) for v in "${all_workloads[@]}"; do wanted[$v]=1; done ;;
      distinct | repeating | varied) wanted[$w]=1 ;;
      *)
        echo "--workload takes distinct, repeating, varied or all, not '$w'" >&2
        exit 2
        ;;
    esac
  done
done
workloads=()
for w in "${all_workloads[@]}"; do
  [[ -n ${wanted[$w]:-} ]] && workloads+=("$w")
done

missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v jq >/dev/null || missing+=(jq)
command -v sqlite3 >/dev/null || missing+=(sqlite3)
[[ -x /usr/bin/time ]] || missing+=(time)
if ((chart)); then
  command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
fi
if [[ $yardstick_src == *.cpp ]]; then
  command -v g++ >/dev/null || missing+=(g++)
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

yardstick=""
if [[ -n $yardstick_src ]]; then
  if [[ $yardstick_src == *.cpp ]]; then
    yardstick=$out/$(basename "$yardstick_src" .cpp)
    echo "building the yardstick $yardstick" >&2
    g++ -std=c++20 -O2 -mavx2 -o "$yardstick" "$yardstick_src" -lzstd -llz4
  elif [[ -x $yardstick_src ]]; then
    yardstick=$(realpath "$yardstick_src")
  else
    echo "the yardstick $yardstick_src is neither a .cpp nor an executable" >&2
    exit 1
  fi
  yardstick_label="$(basename "$yardstick") raw arena ($yardstick_src)"
fi

if [[ -z $save_dir ]]; then
  if [[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs && -w /dev/shm ]]; then
    save_dir=/dev/shm
  else
    save_dir=${TMPDIR:-/tmp}
  fi
fi
work=$(mktemp -d "$save_dir/shell_vs_sqlite-runs.XXXXXX")

# --- The scripts --------------------------------------------------------------

large_n=10000000
if ((smoke)); then
  sizes=(1000)
  save_n=1000 show_n=1000
else
  sizes=(10000 100000 1000000)
  ((large)) && sizes+=("$large_n")
  save_n=1000000 show_n=100000
fi
saves=6  # SAVE lines at the end of the SAVE script
shows=40 # SHOW lines at the end of the SHOW script

# generate W N: writes, for workload W, shell_N.txt, sql_N.txt and, where N is
# measured for them, shell_N_save.txt and shell_N_show.txt. The two scripts
# hold the same rows, written by one awk pass.
generate() {
  local w=$1 n=$2 i
  awk -v w="$w" -v n="$n" -v shell="$tmp/shell_$n.txt" -v sql="$tmp/sql_$n.txt" '
    # The minimal standard generator: 16807 * seed stays below 2^53, so every
    # awk computes it exactly and the varied rows are the same everywhere.
    function rnd(k) { seed = (16807 * seed) % 2147483647; return seed % k }
    function word() { return frag[rnd(8192)] frag[rnd(8192)] }
    function value(   r, v, target) {
      r = rnd(100)
      if (r < 25) return word()
      if (r < 50) return word() rnd(100000)
      if (r < 65) return rnd(2147483646) "" rnd(1000)
      if (r < 85) return word() (r < 75 ? "_" : "-") word()
      target = 20 + rnd(21)
      v = word()
      while (length(v) < target) v = v "_" (r < 95 ? word() : rnd(1000000))
      return substr(v, 1, target)
    }
    BEGIN {
      seed = 20261225
      no = split("b c d f g h j k l m n p r s t v w z st tr ch sh br pl kr gl", onset, " ")
      nv = split("a e i o u ai ou ea y", vowel, " ")
      nc = split("- - - - n r s t l k", coda, " ")
      # 8192 fragments of one or two syllables; a word is two of them.
      for (i = 0; i < 8192; i++) {
        f = ""
        for (k = 1 + rnd(2); k > 0; k--) {
          e = coda[1 + rnd(nc)]
          f = f onset[1 + rnd(no)] vowel[1 + rnd(nv)] (e == "-" ? "" : e)
        }
        frag[i] = f
      }
      print "CREATE TABLE t ( a VARCHAR(20) , b VARCHAR(20) , c VARCHAR(20) ) ;" >shell
      print "CREATE TABLE t ( a VARCHAR(20) , b VARCHAR(20) , c VARCHAR(20) );" >sql
      print "BEGIN;" >sql
      for (i = 1; i <= n; i++) {
        if (w == "distinct") { a = "a" i; b = "b" i; c = "c" i }
        else if (w == "repeating") { a = "v" i; b = "w" (i % 977); c = "x" (i % 13) }
        else { a = value(); b = value(); c = value() }
        printf "INSERT INTO t VALUES FROM ( \"%s\" , \"%s\" , \"%s\" ) ;\n", a, b, c >shell
        printf "INSERT INTO t VALUES ( \x27%s\x27 , \x27%s\x27 , \x27%s\x27 );\n", a, b, c >sql
      }
      print "COMMIT;" >sql
    }'
  if ((n == save_n)); then
    { cat "$tmp/shell_$n.txt" && for ((i = 1; i <= saves; i++)); do echo "SAVE save_$i ;"; done; } \
      >"$tmp/shell_${n}_save.txt"
  fi
  if ((n == show_n)); then
    { cat "$tmp/shell_$n.txt" && for ((i = 0; i < shows; i++)); do echo "SHOW t ;"; done; } \
      >"$tmp/shell_${n}_show.txt"
  fi
}

shells=(dbshell)
[[ -n $baseline ]] && shells+=(baseline)
# The commands that run the plain script: the shells, sqlite3 and the yardstick.
plain=("${shells[@]}" sqlite3)
[[ -n $yardstick ]] && plain+=(yardstick)

# The commands of one size, by name: dbshell, baseline, sqlite3 and yardstick
# run the workload; NAME+SAVE and NAME+SHOW the workload with the SAVE or SHOW
# lines.
commands_for() {
  local n=$1
  printf '%s\n' "${plain[@]}"
  if ((n == save_n)); then printf '%s+SAVE\n' "${shells[@]}"; fi
  if ((n == show_n)); then printf '%s+SHOW\n' "${shells[@]}"; fi
}

# argv_of NAME: the executable and arguments of a command, one per line.
argv_of() {
  case $1 in
    dbshell*) echo "$shell" ;;
    baseline*) echo "$baseline" ;;
    sqlite3) printf '%s\n' "$sqlite" :memory: ;;
    yardstick) printf '%s\n' "$yardstick" raw arena ;;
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

rounds_for() { if (($1 >= large_n)); then echo "$large_rounds"; else echo "$rounds"; fi; }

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

# times_of W N NAME: every timed run of a command, in seconds.
times_of() {
  awk -F '\t' -v w="$1" -v n="$2" -v c="$3" '$1 == w && $2 == n && $3 == c { print $4 }' "$out/times.tsv"
}

# cpu_of W N NAME: the mean CPU time (user and system) of a command's runs,
# from hyperfine's mean of each round weighted by the round's runs. On a
# loaded machine it varies less than the wall time, which includes the waits
# for a core.
cpu_of() {
  awk -F '\t' -v w="$1" -v n="$2" -v c="$3" '$1 == w && $2 == n && $3 == c { t += $4 * $5; k += $5 }
    END { printf "%.6f\n", k ? t / k : 0 }' "$out/cpu.tsv"
}

# Figures by "WORKLOAD,N,NAME"; digests also by "WORKLOAD,N,NAME,log" for the
# last saved log, and save_inside by "WORKLOAD,NAME+SAVE".
declare -A med lo hi count se cpu peak digest save_inside

# --- Measuring ----------------------------------------------------------------

# builds: the programs raced, one a line.
builds() {
  echo "dbshell: $shell_label"
  if [[ -n $baseline ]]; then echo "baseline: $baseline_label"; fi
  if [[ -n $yardstick ]]; then echo "yardstick: $yardstick_label"; fi
  echo "sqlite3: $("$sqlite" --version | cut -d' ' -f1), \`sqlite3 :memory:\`, one transaction"
}

echo "cores (nproc): $(nproc), pinned to core $core"
builds
echo "workloads: ${workloads[*]}; N: ${sizes[*]}"
echo "results: $out"
echo "runs in: $work ($(stat -f -c %T "$work"))"
echo

: >"$out/times.tsv"
: >"$out/cpu.tsv"
for w in "${workloads[@]}"; do
  for n in "${sizes[@]}"; do
    echo "== $w, N=$n: writing the scripts" >&2
    generate "$w" "$n"
    mapfile -t names < <(commands_for "$n")
    runs=$(runs_for "$n")
    n_rounds=$(rounds_for "$n")
    tag=$w-N$n
    for ((r = 1; r <= n_rounds; r++)); do
      warmup=$((smoke || r > 1 || n >= large_n ? 0 : 1))
      # Rotate the order of the commands by one each round.
      args=()
      for ((i = 0; i < ${#names[@]}; i++)); do
        name=${names[$(((i + r - 1) % ${#names[@]}))]}
        args+=(-n "$name" "$(command_line "$name" "$n")")
      done
      echo "== $w, N=$n, round $r of $n_rounds" >&2
      (cd "$work" && "${pin[@]}" hyperfine -S bash --warmup "$warmup" --runs "$runs" --output null \
        --prepare "rm -f save_*.txt" \
        --export-json "$out/$tag-round$r.json" --export-markdown "$out/$tag-round$r.md" \
        "${args[@]}") >&2
      jq -r --arg w "$w" --arg n "$n" '.results[] | .command as $c | .times[] | "\($w)\t\($n)\t\($c)\t\(.)"' \
        "$out/$tag-round$r.json" >>"$out/times.tsv"
      jq -r --arg w "$w" --arg n "$n" \
        '.results[] | "\($w)\t\($n)\t\(.command)\t\(.user + .system)\t\(.times | length)"' \
        "$out/$tag-round$r.json" >>"$out/cpu.tsv"
    done

    # Peak memory, and the output that the baseline's must equal.
    for name in "${names[@]}"; do
      mapfile -t argv < <(argv_of "$name")
      input=$(input_of "$name" "$n")
      key=$w,$n,$name
      kb=() inside=()
      for ((m = 0; m < (smoke || n >= large_n ? 1 : 3); m++)); do
        rm -f "$work"/save_*.txt "$tmp/rss"
        status=0
        sum=$(cd "$work" && "${pin[@]}" /usr/bin/time -f %M -o "$tmp/rss" "${argv[@]}" <"$input" \
          2>"$tmp/stderr" | md5sum | cut -d' ' -f1) || status=$?
        if ((status != 0)); then
          echo "FAILED (exit status $status): $name < $(basename "$input") ($w)" >&2
          tail -n 5 "$tmp/stderr" >&2 || true
          exit 1
        fi
        kb+=("$(tail -n 1 "$tmp/rss")")
        digest[$key]=$sum
        if [[ $name == *+SAVE ]]; then
          # Save I holds every line so far: the CREATE, N INSERTs and I SAVEs.
          for ((i = 1; i <= saves; i++)); do
            if [[ ! -f $work/save_$i.txt ]]; then
              echo "FAILED: $name wrote no save_$i.txt ($w)" >&2
              exit 1
            fi
            lines=$(wc -l <"$work/save_$i.txt")
            if ((lines != n + 1 + i)); then
              echo "FAILED: $name: save_$i.txt has $lines lines, expected $((n + 1 + i)) ($w)" >&2
              exit 1
            fi
          done
          digest[$key,log]=$(md5sum <"$work/save_$saves.txt" | cut -d' ' -f1)
          first=$(stat -c %.9Y "$work/save_1.txt")
          last=$(stat -c %.9Y "$work/save_$saves.txt")
          inside+=("$(awk -v a="$first" -v b="$last" -v k=$((saves - 1)) 'BEGIN { printf "%.6f", (b - a) / k }')")
        fi
      done
      peak[$key]=$(printf '%s\n' "${kb[@]}" | sort -g | tail -n 1)
      if ((${#inside[@]})); then
        save_inside[$w,$name]=$(printf '%s\n' "${inside[@]}" | stats | cut -d' ' -f1)
      fi
      read -r "med[$key]" "lo[$key]" "hi[$key]" "count[$key]" "se[$key]" \
        < <(times_of "$w" "$n" "$name" | stats)
      cpu[$key]=$(cpu_of "$w" "$n" "$name")
    done
    rm -f "$tmp/shell_$n"*.txt "$tmp/sql_$n.txt" "$work"/save_*.txt
  done
done

# --- Report -------------------------------------------------------------------

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
# goal RATIO LIMIT [CPU_RATIO]: RATIO and whether it is within LIMIT; then the
# same for CPU_RATIO when given.
goal() {
  awk -v r="$1" -v g="$2" -v c="${3:-}" 'function verdict(x) {
      if (x == "n/a") return "n/a"
      return sprintf("%s (%s)", x, x + 0 <= g + 0 ? "met" : "NOT met")
    }
    BEGIN { printf "%s", verdict(r); if (c != "") printf "; CPU %s", verdict(c); print "" }'
}
# goal_of W N A B LIMIT: the goal of the times of command A over command B, by
# median wall time and mean CPU time.
goal_of() {
  goal "$(ratio "${med[$1,$2,$3]}" "${med[$1,$4,$5]}")" "$6" \
    "$(ratio "${cpu[$1,$2,$3]}" "${cpu[$1,$4,$5]}")"
}
# The sizes the goals name, of those measured.
goal_sizes=()
for n in "${sizes[@]}"; do
  ((n >= 1000000)) && goal_sizes+=("$n")
done
largest=${sizes[-1]}
describe_workload() {
  case $1 in
    distinct) echo 'distinct: "aI", "bI", "cI"' ;;
    repeating) echo 'repeating: "vI", "w(I mod 977)", "x(I mod 13)"' ;;
    varied) echo 'varied: seeded made-up words and numbers, 2 to 40 bytes' ;;
  esac
}

{
  echo "# dbshell against sqlite3"
  echo
  echo "- date: $(date '+%Y-%m-%d %H:%M %Z'), cores (nproc): $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "- every command pinned to core $core (\`taskset -c $core\`)"
  builds | sed 's/^/- /'
  echo "- scripts: CREATE TABLE of three VARCHAR(20) columns, then N INSERTs; output to /dev/null"
  for w in "${workloads[@]}"; do
    echo "- workload $(describe_workload "$w")"
  done
  echo "- $rounds round(s) of hyperfine per N$( ((large)) && echo " ($large_rounds at N=$large_n)"), the commands alternating; peak memory from /usr/bin/time"
  echo "- the runs write their SAVE files to $save_dir ($(stat -f -c %T "$work"))"
  echo
  echo "| workload | N | command | median [s] | min [s] | max [s] | runs | CPU mean [s] | median per row [ns] | peak [MiB] |"
  echo "|:---|---:|:---|---:|---:|---:|---:|---:|---:|---:|"
  for w in "${workloads[@]}"; do
    for n in "${sizes[@]}"; do
      while read -r name; do
        key=$w,$n,$name
        printf '| %s | %s | %s | %.3f | %.3f | %.3f | %d | %.3f | %.1f | %s |\n' "$w" "$n" "$name" \
          "${med[$key]}" "${lo[$key]}" "${hi[$key]}" "${count[$key]}" "${cpu[$key]}" \
          "$(awk -v t="${med[$key]}" -v n="$n" 'BEGIN { print t / n * 1e9 }')" "$(mib "${peak[$key]}")"
      done < <(commands_for "$n")
    done
  done
  if ((${#goal_sizes[@]})); then
    echo
    echo "The goals for dbshell (peak memory; median wall time, and beside it mean CPU time, which"
    echo "waits for a busy core do not inflate): peak / sqlite3's at most 1;"
    echo "time / the yardstick's at most 1.2 at N=1000000 and 1.3 at N=$large_n; time at N=$large_n"
    echo "at most 10 times that at N=1000000."
    echo
    echo "| workload | N | peak / sqlite3 | time / yardstick | time / time at N=1000000 |"
    echo "|:---|---:|:---|:---|:---|"
    for w in "${workloads[@]}"; do
      for n in "${goal_sizes[@]}"; do
        key=$w,$n
        to_yard="n/a (no --yardstick)"
        [[ -n $yardstick ]] && to_yard=$(goal_of "$w" "$n" dbshell "$n" yardstick "$((n >= large_n ? 13 : 12))e-1")
        growth="-"
        ((n >= large_n)) && growth=$(goal_of "$w" "$n" dbshell 1000000 dbshell 10)
        printf '| %s | %s | %s | %s | %s |\n' "$w" "$n" \
          "$(goal "$(ratio "${peak[$key,dbshell]}" "${peak[$key,sqlite3]}")" 1)" "$to_yard" "$growth"
      done
    done
  fi
  echo
  echo "Ratios at N=$largest (median wall time; mean CPU time; peak memory):"
  # ratios W A B: the three ratios of command A to command B.
  ratios() {
    local key=$1,$largest
    printf -- '- %s, %s / %s: %s; %s; %s\n' "$1" "$2" "$3" "$(ratio "${med[$key,$2]}" "${med[$key,$3]}")" \
      "$(ratio "${cpu[$key,$2]}" "${cpu[$key,$3]}")" "$(ratio "${peak[$key,$2]}" "${peak[$key,$3]}")"
  }
  for w in "${workloads[@]}"; do
    for name in "${shells[@]}"; do
      ratios "$w" "$name" sqlite3
      [[ -n $yardstick ]] && ratios "$w" "$name" yardstick
    done
    if [[ -n $baseline ]]; then
      ratios "$w" dbshell baseline
    fi
  done
  if ((${#sizes[@]} > 1)); then
    from=${sizes[-2]}
    echo
    echo "Growth from N=$from to N=$largest (time; peak memory):"
    for w in "${workloads[@]}"; do
      for name in "${plain[@]}"; do
        printf -- '- %s, %s: %sx; %sx\n' "$w" "$name" \
          "$(ratio "${med[$w,$largest,$name]}" "${med[$w,$from,$name]}")" \
          "$(ratio "${peak[$w,$largest,$name]}" "${peak[$w,$from,$name]}")"
      done
    done
  fi
  echo
  # one_statement W N NAME KIND K: the time of one of the K statements of kind
  # KIND, from the difference of the medians of NAME+KIND and NAME, with its
  # standard error.
  one_statement() {
    local key=$1,$2,$3
    awk -v a="${med[$key+$4]}" -v b="${med[$key]}" -v sa="${se[$key+$4]}" -v sb="${se[$key]}" \
      -v k="$5" -v runs="${count[$key]}" 'BEGIN {
        d = (a - b) / k; e = sqrt(sa * sa + sb * sb) / k
        if (runs < 2) { printf "%.1f ms (one run: no error estimate)", d * 1000; exit }
        printf "%.1f ms ± %.1f", d * 1000, e * 1000
        if (d < 2 * e) printf " (not above the noise)"
      }'
  }
  echo "One SAVE of the log of the $save_n-INSERT script, $saves SAVEs a run:"
  for w in "${workloads[@]}"; do
    for name in "${shells[@]}"; do
      printf -- '- %s, %s: %s ms from the last write of one file to that of the next (median of the runs);\n' \
        "$w" "$name" "$(awk -v s="${save_inside[$w,$name+SAVE]}" 'BEGIN { printf "%.1f", s * 1000 }')"
      printf '  cross-check, difference of the medians / %d: %s\n' "$saves" \
        "$(one_statement "$w" "$save_n" "$name" SAVE "$saves")"
    done
  done
  echo
  echo "One SHOW of the $show_n-row table, $shows SHOWs a run, difference of the medians / $shows:"
  for w in "${workloads[@]}"; do
    for name in "${shells[@]}"; do
      printf -- '- %s, %s: %s\n' "$w" "$name" "$(one_statement "$w" "$show_n" "$name" SHOW "$shows")"
    done
  done
  if [[ -n $yardstick ]]; then
    echo
    differ=()
    for w in "${workloads[@]}"; do
      for n in "${sizes[@]}"; do
        [[ ${digest[$w,$n,dbshell]} == "${digest[$w,$n,yardstick]}" ]] || differ+=("$w N=$n")
      done
    done
    if ((${#differ[@]})); then
      echo "NOTE: the yardstick's output differs from dbshell's for: ${differ[*]}"
    else
      echo "The yardstick wrote the same output as dbshell, byte for byte, for every workload and N."
    fi
  fi
  if [[ -n $baseline ]]; then
    echo
    differ=()
    for w in "${workloads[@]}"; do
      for n in "${sizes[@]}"; do
        for kind in "" +SAVE +SHOW; do
          key=$w,$n,dbshell$kind
          [[ -n ${digest[$key]:-} ]] || continue
          [[ ${digest[$key]} == "${digest[$w,$n,baseline$kind]}" ]] || differ+=("output of dbshell$kind, $w, N=$n")
        done
        if [[ -n ${digest[$w,$n,dbshell+SAVE,log]:-} &&
          ${digest[$w,$n,dbshell+SAVE,log]} != "${digest[$w,$n,baseline+SAVE,log]}" ]]; then
          differ+=("saved log, $w, N=$n")
        fi
      done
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
  # One column of panels per workload: time above, peak memory below, each
  # command a line against N.
  title="dbshell against sqlite3$([[ -n $yardstick ]] && echo " and the yardstick")\\nN INSERTs of three values ($(date +%Y-%m-%d), $(nproc) cores, pinned to one)"
  declare -A style=(
    [dbshell]="lc rgb '#1f77b4' pt 7"
    [baseline]="lc rgb '#7f7f7f' pt 5 dt 2"
    [sqlite3]="lc rgb '#d62728' pt 9"
    [yardstick]="lc rgb '#2ca02c' pt 11 dt 3"
  )
  declare -A label=(
    [dbshell]="dbshell ${shell_label%% *}"
    [sqlite3]="sqlite3 :memory:"
    [yardstick]="yardstick (raw log, arena cells)"
  )
  baseline_commit=${baseline_label:-}
  label[baseline]="dbshell ${baseline_commit%% *} (baseline)"
  join() {
    local IFS=,
    echo "$*"
  }
  {
    width=$((60 + 420 * ${#workloads[@]}))
    echo "set terminal svg size $((width < 600 ? 600 : width)),840 dynamic enhanced font 'sans,12' background rgb 'white'"
    echo "set output '$out/shell_vs_sqlite.svg'"
    echo "set multiplot layout 2,${#workloads[@]} columnsfirst title \"$title\""
    echo "set logscale xy"
    echo "set xrange [$((sizes[0] * 6 / 10)):$((largest * 16 / 10))]"
    echo "set format x '10^{%L}'"
    echo "set xlabel 'N (rows inserted)'"
    echo "set grid"
    echo "set key top left Left reverse font ',10'"
    for w in "${workloads[@]}"; do
      plots_time=() plots_memory=()
      for name in "${plain[@]}"; do
        for n in "${sizes[@]}"; do
          key=$w,$n,$name
          printf '%s %s %s %s %s\n' "$n" "${med[$key]}" "${lo[$key]}" "${hi[$key]}" "$(mib "${peak[$key]}")"
        done >"$out/chart-$w-$name.dat"
        plots_time+=("'$out/chart-$w-$name.dat' using 1:2:3:4 with yerrorlines ${style[$name]} lw 2 title '${label[$name]}'")
        plots_memory+=("'$out/chart-$w-$name.dat' using 1:5 with linespoints ${style[$name]} lw 2 title '${label[$name]}'")
      done
      echo "set title '$w'"
      echo "set ylabel 'wall time [s], median and min-max'"
      echo "plot $(join "${plots_time[@]}")"
      echo "set ylabel 'peak resident memory [MiB]'"
      echo "plot $(join "${plots_memory[@]}")"
    done
    echo "unset multiplot"
  } >"$out/chart.gp"
  gnuplot "$out/chart.gp"
  echo
  echo "chart: $out/shell_vs_sqlite.svg"
fi

if ((publish)); then
  mkdir -p "$repo/docs/bench"
  cp "$out/shell_vs_sqlite.svg" "$repo/docs/bench/shell_vs_sqlite.svg"
  {
    echo "![dbshell against sqlite3: time and peak memory against N](bench/shell_vs_sqlite.svg)"
    echo
    echo "Measured on $(date +%Y-%m-%d) on a machine with $(nproc) cores (\`nproc\`), every command"
    echo "pinned to one, by \`bench/shell_vs_sqlite.sh --publish\`: dbshell ${shell_label%% *}$([[ -n $baseline ]] && echo ", the baseline ${baseline_label%% *}")"
    echo "and sqlite3 $("$sqlite" --version | cut -d' ' -f1)$([[ -n $yardstick ]] && echo ", and the yardstick $(basename "$yardstick") (raw log, arena cells)");"
    echo "wall times over $rounds rounds of hyperfine$( ((large)) && echo " ($large_rounds at N=$large_n)"), load average $(cut -d' ' -f1 /proc/loadavg)."
    echo "Workloads: $(for w in "${workloads[@]}"; do describe_workload "$w"; done | paste -s -d ';' - | sed 's/;/; /g')."
    echo
    echo "| workload | N | command | median [s] | min [s] | max [s] | CPU mean [s] | per row [ns] | peak [MiB] |"
    echo "|:---|---:|:---|---:|---:|---:|---:|---:|---:|"
    for w in "${workloads[@]}"; do
      for n in "${sizes[@]}"; do
        for name in "${plain[@]}"; do
          key=$w,$n,$name
          printf '| %s | %s | %s | %.3f | %.3f | %.3f | %.3f | %.1f | %s |\n' "$w" "$n" "$name" "${med[$key]}" \
            "${lo[$key]}" "${hi[$key]}" "${cpu[$key]}" \
            "$(awk -v t="${med[$key]}" -v n="$n" 'BEGIN { print t / n * 1e9 }')" "$(mib "${peak[$key]}")"
        done
      done
    done
  } >"$out/caption.md"
  begin='<!-- shell_vs_sqlite: begin, written by bench/shell_vs_sqlite.sh --publish -->'
  end='<!-- shell_vs_sqlite: end -->'
  guide=$repo/docs/BENCHMARKS.md
  if ! grep -qxF "$begin" "$guide" || ! grep -qxF "$end" "$guide"; then
    echo "docs/BENCHMARKS.md lacks the lines $begin and $end" >&2
    exit 1
  fi
  awk -v begin="$begin" -v end="$end" -v caption="$out/caption.md" '
    $0 == begin { print; while ((getline line < caption) > 0) print line; skip = 1; next }
    $0 == end { skip = 0 }
    !skip' "$guide" >"$tmp/BENCHMARKS.md"
  cp "$tmp/BENCHMARKS.md" "$guide"
  echo "published: docs/bench/shell_vs_sqlite.svg and its caption in docs/BENCHMARKS.md"
fi
