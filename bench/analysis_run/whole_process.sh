#!/usr/bin/env bash
# Times whole processes in paired runs: the Kova program analysing a
# generated report offline (progress lines to /dev/null) against xmlwf
# checking the same file, turn about, and prints the median and the best
# time of each and their ratios. Kova's goal: at most 1.8 times xmlwf on the
# one-year report.
#
# Usage: whole_process.sh BUILD_DIR [DAYS [RUNS [OTHER_KOVA...]]]
#   DAYS        length of the generated report (default 365)
#   RUNS        runs of each program (default 21)
#   OTHER_KOVA  further Kova executables timed in the same turns, such as a
#               build of another branch
# xmlwf comes with Debian's expat package (scripts/setup installs it).
set -euo pipefail
build=$(cd "$1" && pwd)
days=${2:-365}
runs=${3:-21}
shift $(($# < 3 ? $# : 3))
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
command -v xmlwf >/dev/null || { echo "xmlwf is missing (Debian package expat)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
report=sleepstudy_$days.xml
mkdir -p "$work/log"
python3 "$root/Kova/tests/tools/make_sleepstudy_report.py" --days "$days" --end 2021-05-29T09:30:00 --seed 5 \
  -o "$work/log/$report"
echo "report: $days days, $(stat -c %s "$work/log/$report") bytes"

# Each Kova runs from a program folder of its own (its log folder holds the
# report) with the working folder there too, for the schedule record.
programs=(xmlwf)
names=(xmlwf)
i=0
for kova in "$build/bin/Kova" "$@"; do
  folder="$work/kova$i"
  mkdir -p "$folder/log"
  cp "$kova" "$folder/Kova"
  ln "$work/log/$report" "$folder/log/$report"
  programs+=("$folder/Kova")
  names+=("$kova")
  i=$((i + 1))
done

run_once() {  # prints the wall time in microseconds
  local program=$1 t0 t1 status=0
  # Both alike: a subshell that goes to the folder and becomes the program.
  if [[ $program == xmlwf ]]; then
    t0=$(date +%s%N); (cd "$work/log" && exec xmlwf "$report" >/dev/null) || status=$?; t1=$(date +%s%N)
  else
    t0=$(date +%s%N); (cd "$(dirname "$program")" && exec ./Kova "$report" >/dev/null 2>&1) || status=$?
    t1=$(date +%s%N)
  fi
  if ((status != 0)); then
    echo "$program failed with status $status" >&2
    return 1
  fi
  echo $(((t1 - t0) / 1000))
}

declare -A times
for ((r = 0; r < runs; r++)); do
  for p in "${!programs[@]}"; do
    t=$(run_once "${programs[$p]}") || exit 1
    times[$p]+="$t "
  done
done

stat_of() {  # median and best of a list of numbers
  tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)], v[1]}'
}
read -r base_median base_best <<<"$(stat_of "${times[0]}")"
for p in "${!programs[@]}"; do
  read -r median best <<<"$(stat_of "${times[$p]}")"
  awk -v n="${names[$p]}" -v m="$median" -v b="$best" -v bm="$base_median" -v bb="$base_best" \
    'BEGIN {printf "%-60s median %7.1f ms  best %7.1f ms  / xmlwf: %.2f (best %.2f)\n", n, m / 1000, b / 1000, m / bm, b / bb}'
done
