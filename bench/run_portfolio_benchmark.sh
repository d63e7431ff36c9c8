#!/bin/sh
# Generates a folder of 200 schedules the size of real project exports (500 to 5,000 activities, never committed)
# and rolls them up in the window with the given bench_portfolio program.
set -eu
dir=${CORVALITH_BENCH_DIR:-/tmp/corvalith-bench}/portfolio-200
here=$(cd "$(dirname "$0")" && pwd)
gen="$here/../../shared/tools/gen_xer.py"
mkdir -p "$dir"
i=0
while [ $i -lt 200 ]; do
    file=$(printf '%s/schedule-%03d.xer' "$dir" $i)
    activities=$((500 + (i * 4513) % 4501))
    [ -f "$file" ] || python3 "$gen" --activities $activities --seed $((i + 100)) --out "$file" --quiet
    i=$((i + 1))
done
"$1" "$dir"
