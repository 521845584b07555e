#!/usr/bin/env bash
# Times whole processes: one analysis of the one-year report against one bare
# Expat parse of it (best of five runs each).
# Usage: whole_process.sh BUILD_DIR
set -euo pipefail
bench="$1/bin/kova_analysis_run_bench"
report=$("$bench" --make-report)
best() {
  local best_ns=
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(date +%s%N); "$@" >/dev/null; t1=$(date +%s%N)
    local ns=$((t1 - t0))
    if [[ -z "$best_ns" || $ns -lt $best_ns ]]; then best_ns=$ns; fi
  done
  echo $((best_ns / 1000000))
}
parse_ms=$(best "$bench" --once-parse "$report")
analysis_ms=$(best "$bench" --once-analysis "$report")
echo "whole process, bare Expat parse: ${parse_ms} ms"
echo "whole process, whole analysis:   ${analysis_ms} ms"
