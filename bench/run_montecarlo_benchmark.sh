#!/bin/sh
# Generates a 10,000-activity schedule (never committed) and runs 100,000 Monte Carlo iterations on it from the
# window's tab with the given bench_montecarlo program.
set -eu
dir=${CORVALITH_BENCH_DIR:-/tmp/corvalith-bench}
here=$(cd "$(dirname "$0")" && pwd)
gen="$here/../../shared/tools/gen_xer.py"
mkdir -p "$dir"
[ -f "$dir/gen-10000.xer" ] || python3 "$gen" --activities 10000 --seed 1 --out "$dir/gen-10000.xer" --quiet
"$1" "$dir/gen-10000.xer" 100000
