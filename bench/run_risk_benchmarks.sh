#!/bin/sh
# Generates the risk benchmark schedules (never committed) and times the Monte Carlo analysis:
# 10,000 iterations on 1,000, 10,000 and 50,000 activities, and 100,000 iterations on 1,000 activities.
# usage: run_risk_benchmarks.sh BENCH_RISK [bench_risk options, e.g. --threads 2 --runs 3]
set -eu
bench=$1
shift
dir=${CORVALITH_BENCH_DIR:-/tmp/corvalith-bench}
mkdir -p "$dir"
here=$(cd "$(dirname "$0")" && pwd)
gen="$here/../../shared/tools/gen_xer.py"
for n in 1000 10000 50000; do
    [ -f "$dir/gen-$n.xer" ] || python3 "$gen" --activities "$n" --seed 1 --out "$dir/gen-$n.xer" --quiet
done
"$bench" "$@" "$dir/gen-1000.xer:10000" "$dir/gen-10000.xer:10000" "$dir/gen-50000.xer:10000" \
    "$dir/gen-1000.xer:100000"
