#!/bin/sh
# Runs every benchmark of the build folder $1 (default build-bench), one after the other.
set -e
build=${1:-build-bench}
echo "== item reader"
"$build/bench/reader_bench" --benchmark_counters_tabular=true
echo
echo "== terminal"
"$build/bench/terminal_bench"
echo
echo "== memory"
"$build/bench/memory_bench"
