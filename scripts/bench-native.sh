#!/usr/bin/env bash
# The native benchmarks of one creation event (bench/ControllerBench.cpp),
# repeated, as a table of medians and ranges of the CPU time per event; and
# the seam calls per kind of event (bench/SeamCallsTable.cpp).
#
#   scripts/bench-native.sh [REPETITIONS, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
reps=${1:-5}
bash scripts/setup.sh >/dev/null
cmake --preset native >/dev/null
cmake --build --preset native -j "${KELVARIS_JOBS:-2}" >/dev/null
mkdir -p build/bench
csv=build/bench/controller_bench.csv
build/native/bench/controller_bench --benchmark_min_time=0.2 --benchmark_repetitions="$reps" \
  --benchmark_format=csv >"$csv" 2>/dev/null
python3 - "$csv" <<'PY'
import collections, csv, statistics, sys
rows = list(csv.reader(open(sys.argv[1])))
header, data = None, collections.defaultdict(list)
for r in rows:
    if r and r[0] == "name":
        header = r
        continue
    if header and r and not r[0].endswith(("_mean", "_median", "_stddev", "_cv")):
        d = dict(zip(header, r))
        data[d["name"]].append(float(d["cpu_time"]) / 1000)
kinds = {"0": "rejected", "1": "recorded", "2": "repeated", "3": "moved"}
print("| event | registry entries | before, µs | after, µs |")
print("|---|---:|---:|---:|")
for k, kind in kinds.items():
    for e in ("10", "1000", "100000"):
        cells = []
        for order in ("before", "after"):
            v = data["CreateWindow/%s/kind:%s/entries:%s" % (order, k, e)]
            cells.append("%.2f [%.2f-%.2f]" % (statistics.median(v), min(v), max(v)))
        print("| %s | %s | %s | %s |" % (kind, e, cells[0], cells[1]))
PY
echo
build/native/bench/seam_calls
