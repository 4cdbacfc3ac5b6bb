#!/bin/sh
# Runs every benchmark of the build folder $1 (default build-bench), one after the other. With an
# earlier build's quill binary as $2, quill's figures are timed beside that one's.
set -e
build=${1:-build-bench}
earlier=${2:-}
echo "== item reader"
"$build/bench/reader_bench" --benchmark_counters_tabular=true
echo
echo "== item scan: every variant the processor has, each forced in turn"
"$build/bench/scan_bench"
echo
echo "== quill, whole processes"
"$build/bench/quill_bench" "$build/quill/quill" "$build/bench/scan_floor" ${earlier:+"$earlier"}
echo
echo "== quill tally and stats"
"$build/bench/summary_bench" "$build/quill/quill" ${earlier:+"$earlier"}
echo
echo "== terminal"
"$build/bench/terminal_bench"
echo
echo "== quill view"
"$build/bench/view_bench" ${earlier:+"$earlier"}
echo
echo "== memory"
"$build/bench/memory_bench"
