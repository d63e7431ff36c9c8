#!/bin/sh
# Generates the benchmark schedules (never committed) and runs every benchmark given on the command line.
set -eu
dir=${CORVALITH_BENCH_DIR:-/tmp/corvalith-bench}
mkdir -p "$dir"
here=$(cd "$(dirname "$0")" && pwd)
gen="$here/../../shared/tools/gen_xer.py"
file="$dir/gen-50000.xer"
[ -f "$file" ] || python3 "$gen" --activities 50000 --seed 1 --out "$file" --quiet
for bench in "$@"; do
    "$bench" "$file"
done
