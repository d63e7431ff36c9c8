#!/bin/sh
# Generates the 50,000-activity schedule (never committed) and an edited copy of it, then times their comparison:
# every 500th activity 2 days longer, every 1,000th relationship gone, every 2,000th lag 1 day longer and a
# holiday added to every calendar.
# usage: run_diff_benchmark.sh BENCH_DIFF [RUNS]
set -eu
bench=$1
shift
dir=${CORVALITH_BENCH_DIR:-/tmp/corvalith-bench}
mkdir -p "$dir"
here=$(cd "$(dirname "$0")" && pwd)
gen="$here/../../shared/tools/gen_xer.py"
[ -f "$dir/gen-50000.xer" ] || python3 "$gen" --activities 50000 --seed 1 --out "$dir/gen-50000.xer" --quiet
[ -f "$dir/gen-50000-next.xer" ] || python3 - "$dir/gen-50000.xer" "$dir/gen-50000-next.xer" <<'PY'
import sys

source, target = sys.argv[1], sys.argv[2]
lines = open(source, "rb").read().split(b"\n")
table, columns, counts, out = b"", [], {}, []
for line in lines:
    fields = line.rstrip(b"\r").split(b"\t")
    if fields[0] == b"%T":
        table = fields[1]
    elif fields[0] == b"%F":
        columns = fields[1:]
    elif fields[0] == b"%R":
        n = counts[table] = counts.get(table, 0) + 1
        row = dict(zip(columns, fields[1:]))
        if table == b"TASK" and n % 500 == 0:
            for column in (b"target_drtn_hr_cnt", b"remain_drtn_hr_cnt"):
                if row.get(column):
                    fields[1 + columns.index(column)] = b"%g" % (float(row[column]) + 16)
        elif table == b"TASKPRED" and n % 1000 == 0:
            continue
        elif table == b"TASKPRED" and n % 2000 == 1 and b"lag_hr_cnt" in columns:
            fields[1 + columns.index(b"lag_hr_cnt")] = b"%g" % (float(row.get(b"lag_hr_cnt") or 0) + 8)
        elif table == b"CALENDAR" and b"clndr_data" in columns:
            i = 1 + columns.index(b"clndr_data")
            fields[i] = fields[i].replace(b"Exceptions()(", b"Exceptions()((0||0(d|46000)())", 1)
        line = b"\t".join(fields) + (b"\r" if line.endswith(b"\r") else b"")
    out.append(line)
open(target, "wb").write(b"\n".join(out))
PY
"$bench" "$dir/gen-50000.xer" "$dir/gen-50000-next.xer" "$@"
