#!/bin/sh
# Times loading the generated 50,000-activity schedule written as Microsoft Project XML and as P6 XML (both made from
# the XER by bench/xer_to_xml.py, never committed), beside the XER itself. usage: run_xml_benchmark.sh BENCH_LOAD
set -eu
dir=${CORVALITH_BENCH_DIR:-/tmp/corvalith-bench}
mkdir -p "$dir"
here=$(cd "$(dirname "$0")" && pwd)
gen="$here/../../shared/tools/gen_xer.py"
file="$dir/gen-50000.xer"
[ -f "$file" ] || python3 "$gen" --activities 50000 --seed 1 --out "$file" --quiet
[ -f "$dir/gen-50000.mspdi.xml" ] && [ -f "$dir/gen-50000.p6.xml" ] ||
    python3 "$here/xer_to_xml.py" "$file" --mspdi "$dir/gen-50000.mspdi.xml" --p6xml "$dir/gen-50000.p6.xml"
for schedule in "$file" "$dir/gen-50000.mspdi.xml" "$dir/gen-50000.p6.xml"; do
    "$1" "$schedule"
done
