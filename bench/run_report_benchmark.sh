#!/bin/sh
# Times the PDF health report from the command line, `corvalith-cli report FILE --pdf OUT` with the given corvalith-cli
# program: on the real cost-loaded export (447 pages, when the shared fixtures are present) and on a generated
# 50,000-activity schedule (never committed). Each run prints its wall time, its CPU time (user and system: steadier
# than the wall time on a busy machine) and the peak resident memory of the process, then the pages and size of the
# PDF and whether `qpdf --check` accepts it.
# Usage: run_report_benchmark.sh CORVALITH_CLI [RUNS]
set -eu
cli=$1
runs=${2:-1}
dir=${CORVALITH_BENCH_DIR:-/tmp/corvalith-bench}
here=$(cd "$(dirname "$0")" && pwd)
shared="$here/../../shared"
for tool in /usr/bin/time pdfinfo qpdf python3; do
    command -v "$tool" > /dev/null || { echo "run_report_benchmark.sh needs $tool" >&2; exit 2; }
done
mkdir -p "$dir"
generated="$dir/gen-50000-seed7.xer"
[ -f "$generated" ] ||
    python3 "$shared/tools/gen_xer.py" --activities 50000 --seed 7 --out "$generated" --quiet

status=0
for schedule in "$shared/fixtures/real/pyp6xer-sp10-cost-loaded.xer" "$generated"; do
    name=$(basename "$schedule" .xer)
    if [ ! -f "$schedule" ]; then
        echo "$name: skipped, $schedule not found"
        continue
    fi
    pdf="$dir/$name.pdf"
    run=1
    while [ "$run" -le "$runs" ]; do
        rm -f "$pdf"
        /usr/bin/time -f '%e %U %S %M' -o "$dir/$name.time" "$cli" report "$schedule" --pdf "$pdf" > /dev/null
        read -r seconds user system kilobytes < "$dir/$name.time"
        cpu=$(echo "$user $system" | awk '{ printf "%.2f", $1 + $2 }')
        pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
        size=$(wc -c < "$pdf" | awk '{ printf "%.1f", $1 / 1048576 }')
        if qpdf --check "$pdf" > /dev/null 2>&1; then
            check=passes
        else
            check=FAILS
            status=1
        fi
        echo "$name run $run: $seconds s (CPU $cpu s), peak $((kilobytes / 1024)) MB; $pages pages, $size MB;" \
            "qpdf --check $check"
        run=$((run + 1))
    done
done
exit $status
