#!/bin/sh
# Times the import fidelity check from the command line, `corvalith-cli verify FILE` with the given corvalith-cli
# program: on the real cost-loaded export (when the shared fixtures are present), on a generated 50,000-activity
# schedule and on the same schedule with the values the check recomputed written over the stored ones (both never
# committed). Each run prints its wall time, its CPU time (user and system: steadier than the wall time on a busy
# machine) and the peak resident memory of the process, then the agreement rate, the activities compared and the size
# of the document. The generated schedule's stored dates come from the generator's own whole-day arithmetic, not from
# P6, so most of its activities disagree and the document lists them all: the check's heaviest case. The rewritten
# copy agrees as a file P6 scheduled does: the common case.
# Usage: run_verify_benchmark.sh CORVALITH_CLI [RUNS]
set -eu
cli=$1
runs=${2:-3}
dir=${CORVALITH_BENCH_DIR:-/tmp/corvalith-bench}
here=$(cd "$(dirname "$0")" && pwd)
shared="$here/../../shared"
for tool in /usr/bin/time python3; do
    command -v "$tool" > /dev/null || { echo "run_verify_benchmark.sh needs $tool" >&2; exit 2; }
done
mkdir -p "$dir"
generated="$dir/gen-50000.xer"
[ -f "$generated" ] ||
    python3 "$shared/tools/gen_xer.py" --activities 50000 --seed 1 --out "$generated" --quiet

# The generated schedule with the dates and floats the check recomputes in place of the generator's (the remaining
# dates of started work too), written from a first check's document.
agreeing="$dir/gen-50000-agreeing.xer"
if [ ! -f "$agreeing" ]; then
    "$cli" verify "$generated" > "$dir/gen-50000.first.json" 2> /dev/null || [ $? -eq 3 ]
    python3 - "$generated" "$dir/gen-50000.first.json" "$agreeing" << 'PY'
import json, sys
source, check, target = sys.argv[1:4]
recomputed = {d["task_id"]: d["recomputed"] for d in json.load(open(check))["disagreements"]}
text = open(source, encoding="latin-1", newline="").read()
hours = {}  # calendar name -> hours per day
out, table, columns = [], None, []
for line in text.split("\n"):
    cells = line.rstrip("\r").split("\t")
    if cells[0] == "%T":
        table = cells[1]
    elif cells[0] == "%F":
        columns = cells[1:]
    elif cells[0] == "%R" and table == "CALENDAR":
        row = dict(zip(columns, cells[1:]))
        hours[row["clndr_id"]] = float(row["day_hr_cnt"] or 8)
    elif cells[0] == "%R" and table == "TASK" and cells[1 + columns.index("task_id")] in recomputed:
        values = recomputed[cells[1 + columns.index("task_id")]]
        def put(column, value):
            if column in columns and value is not None:
                cells[1 + columns.index(column)] = value
        stamp = lambda iso: iso and iso[:16].replace("T", " ")
        for column, key in (("early_start_date", "early_start"), ("early_end_date", "early_finish"),
                            ("restart_date", "early_start"), ("reend_date", "early_finish"),
                            ("late_start_date", "late_start"), ("late_end_date", "late_finish"),
                            ("rem_late_start_date", "late_start"), ("rem_late_end_date", "late_finish")):
            put(column, stamp(values[key]))
        calendar = cells[1 + columns.index("clndr_id")]
        if values["total_float_days"] is not None:
            put("total_float_hr_cnt", "%g" % (values["total_float_days"] * hours.get(calendar, 8)))
        line = "\t".join(cells) + ("\r" if line.endswith("\r") else "")
    out.append(line)
open(target, "w", encoding="latin-1", newline="").write("\n".join(out))
PY
fi

for schedule in "$shared/fixtures/real/pyp6xer-sp10-cost-loaded.xer" "$generated" "$agreeing"; do
    name=$(basename "$schedule" .xer)
    if [ ! -f "$schedule" ]; then
        echo "$name: skipped, $schedule not found"
        continue
    fi
    json="$dir/$name.verify.json"
    run=1
    while [ "$run" -le "$runs" ]; do
        # Exit status 3 only says the file fails its check; the run itself counts all the same.
        /usr/bin/time -f '%e %U %S %M' -o "$dir/$name.time" "$cli" verify "$schedule" > "$json" 2> /dev/null ||
            [ $? -eq 3 ]
        # GNU time puts "Command exited with non-zero status 3" before the figures.
        read -r seconds user system kilobytes << TIMES
$(tail -n 1 "$dir/$name.time")
TIMES
        cpu=$(echo "$user $system" | awk '{ printf "%.2f", $1 + $2 }')
        summary=$(python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
print("agreement %s of %d compared, %d disagreements listed" % (d["agreement_rate"], d["compared"],
      len(d["disagreements"])))' "$json")
        size=$(wc -c < "$json" | awk '{ printf "%.2f", $1 / 1048576 }')
        echo "$name run $run: $seconds s (CPU $cpu s), peak $((kilobytes / 1024)) MB; $summary; $size MB"
        run=$((run + 1))
    done
done
