#!/bin/sh
# Runs every benchmark of the build folder $1 (default build-bench), one after the other.
set -e
build=${1:-build-bench}
echo "== item reader"
"$build/bench/reader_bench" --benchmark_counters_tabular=true
echo
echo "== item scan: SIMD and portable (the portable path's target: within 1.5 x the SIMD time)"
"$build/bench/scan_bench_simd" | tee "$build/bench/scan_simd.txt"
"$build/bench/scan_bench_portable" | tee "$build/bench/scan_portable.txt"
simd=$(grep '^SCAN' "$build/bench/scan_simd.txt")
portable=$(grep '^SCAN' "$build/bench/scan_portable.txt")
echo "$simd" "$portable" | awk '{ printf "Portable scan: readRecord %.2f x the SIMD time, lines %.2f x (target <= 1.5)\n", $4 / $12, $6 / $14 }'
echo
echo "== quill, whole processes"
"$build/bench/quill_bench" "$build/quill/quill" "$build/bench/scan_floor"
echo
echo "== terminal"
"$build/bench/terminal_bench"
echo
echo "== memory"
"$build/bench/memory_bench"
