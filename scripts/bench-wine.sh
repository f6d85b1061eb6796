#!/usr/bin/env bash
# Cost per window and per event of Kelvaris builds under Wine, side by side
# on one two-monitor desktop of its own (docs/PERFORMANCE.md).
#
#   scripts/bench-wine.sh [--wine 8|10] [--runs N] [--count N] [--fill-runs N] [--base COMMIT]
#                         [--no-mover] [NAME=EXE ...]
#
# --wine 10 measures on Wine 10 (scripts/wine10), which raises every window's
# show and destruction events itself, as Windows does: there each window
# costs what Windows will charge for it; the default is the host's Wine 8.
# Without NAME=EXE it measures the build of COMMIT (default 83b5305, the
# commit before the creation events were made cheaper; built in a temporary
# git worktree under build/bench/) as "base" and this tree's 64-bit build as
# "new". NAME=EXE pairs replace that list, so any Kelvaris.exe can be measured
# beside another one (a 32-bit build too, once the desktop runs it; set
# BENCH_LAUNCHER_<NAME> to the command that starts it when that is not $WINE).
# Beside them runs the floor, "mover" (bench/mover, built by the Windows
# presets and never packaged): the least a program can do for the same job;
# each build's CPU per window and per event is also given as a ratio to the
# mover's in the same run, with the spread over the runs. --no-mover leaves
# it out.
# The builds take turns, in an order rotated by one at each of the N runs
# (default 3). Each run starts Kelvaris, reads its resident memory, and lets
# tests/wine/clients/benchclient.cpp make its windows stage by stage; before
# and after each stage the CPU time of Kelvaris (and of the wineserver) is read
# from /proc. The first --fill-runs runs (default 1) go on to 5,000 handled
# windows for the resident memory; that stage is slow, as Wine makes each new
# window more slowly the more there are. Raw figures go to
# build/bench/wine-<time>.tsv, medians and ranges to stdout.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=3
count=1000
fill_runs=1
base=83b5305
wine=8
mover=1
builds=()
while (($#)); do
  case $1 in
    --wine) wine=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --count) count=$2; shift 2 ;;
    --fill-runs) fill_runs=$2; shift 2 ;;
    --base) base=$2; shift 2 ;;
    --no-mover) mover=0; shift ;;
    *=*) builds+=("$1"); shift ;;
    *) echo "usage: $0 [--wine 8|10] [--runs N] [--count N] [--fill-runs N] [--base COMMIT] [--no-mover] [NAME=EXE ...]" >&2; exit 2 ;;
  esac
done

log() { echo "bench: $*" >&2; }

# ---- builds ------------------------------------------------------------------

bash scripts/setup.sh >/dev/null
jobs=${KELVARIS_JOBS:-2}
cmake --preset mingw-x86_64 >/dev/null
cmake --build --preset mingw-x86_64 -j "$jobs" >/dev/null
client=$root/build/mingw-x86_64/tests/wine/benchclient.exe

if ((${#builds[@]} == 0)); then
  tree=$root/build/bench/base-$base
  if [[ ! -d $tree ]]; then
    log "building $base in $tree"
    git worktree add --detach "$tree" "$base" >/dev/null
  fi
  (cd "$tree" && cmake --preset mingw-x86_64 >/dev/null &&
    cmake --build --preset mingw-x86_64 -j "$jobs" >/dev/null)
  builds=("base=$tree/build/mingw-x86_64/Kelvaris.exe" "new=$root/build/mingw-x86_64/Kelvaris.exe")
fi
((mover == 0)) || builds+=("mover=$root/build/mingw-x86_64/bench/mover/minimal_mover.exe")
for b in "${builds[@]}"; do
  [[ -f ${b#*=} ]] || { echo "bench: no such exe: ${b#*=}" >&2; exit 1; }
done

# ---- desktop -----------------------------------------------------------------

state=$root/build/bench/desktop-wine$wine
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvaris-bench.XXXXXX")
started=()
finish() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  bash scripts/desktop.sh stop "$state" || true
  rm -rf "$work"
}
trap finish EXIT
bash scripts/desktop.sh start "$state" "$wine"
# shellcheck source=/dev/null
source "$state/env"

winpath() { echo "Z:${1//\//\\}"; }

# CPU time of a process, all its threads: "TICKS NANOSECONDS", the first
# from /proc/PID/stat (utime + stime), the second from the threads' schedstat.
cpu_of() {
  local pid=$1 stat ns=0 t
  stat=$(<"/proc/$pid/stat")
  stat=${stat##*) }
  read -r -a f <<<"$stat"
  for t in /proc/"$pid"/task/*/schedstat; do
    read -r run _ <"$t" 2>/dev/null && ns=$((ns + run))
  done
  echo "$((f[11] + f[12])) $ns"
}

rss_of() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

wineserver_pid() {
  local f pid
  # Wine 10's server runs under its root's loader, so its name is the
  # loader's: the command line tells.
  for f in /proc/[0-9]*/cmdline; do
    { tr '\0' ' ' <"$f"; } 2>/dev/null | grep -q 'wineserver' || continue
    pid=${f#/proc/}
    pid=${pid%/cmdline}
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" &&
      { echo "$pid"; return 0; }
  done
  return 1
}

tray_icons() {
  local panel
  panel=$(xdotool search --name '^panel$' 2>/dev/null | head -n 1)
  [[ -n $panel ]] || { echo 0; return; }
  xwininfo -tree -id "$panel" 2>/dev/null | grep -c '"explorer.exe"' || true
}

wait_for() {  # SECONDS FILE
  local end=$((SECONDS + $1))
  until [[ -f $2 ]]; do
    ((SECONDS < end)) || return 1
    sleep 0.02
  done
}

stamp=$(date -u +%Y%m%dT%H%M%SZ)
out=$root/build/bench/wine-$stamp.tsv
printf 'run\tbuild\tmetric\tvalue\n' >"$out"
emit() { printf '%s\t%s\t%s\t%s\n' "$@" >>"$out"; }

stages=(recorded moved repeated shown rejected refused latency fill)

measure() {  # RUN NAME EXE
  local run=$1 name=$2 exe=$3 launcher var pid cpid sync icons before after sb sa
  var=BENCH_LAUNCHER_$name
  launcher=${!var:-$WINE}
  icons=$(tray_icons)
  # shellcheck disable=SC2086
  $launcher "$exe" >>"$work/kelvaris.log" 2>&1 &
  pid=$!
  started+=("$pid")
  local end=$((SECONDS + 60))
  until (($(tray_icons) > icons)); do
    ((SECONDS < end)) || { log "$name: no tray icon"; return 1; }
    sleep 0.1
  done
  sleep 1  # start-up work done
  emit "$run" "$name" rss_start_kb "$(rss_of "$pid")"
  local server
  server=$(wineserver_pid)

  sync=$work/sync-$run-$name
  mkdir -p "$sync"
  local fill=0
  ((run > fill_runs)) || fill=$((count < 2500 ? 5000 - 2 * count : 0))
  "$WINE" "$client" --sync "$(winpath "$sync")" --count "$count" --fill "$fill" >>"$work/client.log" 2>&1 &
  cpid=$!
  started+=("$cpid")
  for stage in "${stages[@]}"; do
    wait_for 300 "$sync/$stage.ready" || { log "$name: client never got to $stage"; return 1; }
    before=$(cpu_of "$pid")
    sb=$(cpu_of "$server")
    : >"$sync/$stage.go"
    wait_for 600 "$sync/$stage.done" || { log "$name: $stage did not end"; return 1; }
    after=$(cpu_of "$pid")
    sa=$(cpu_of "$server")
    emit "$run" "$name" "${stage}_ticks" $((${after% *} - ${before% *}))
    emit "$run" "$name" "${stage}_cpu_ns" $((${after#* } - ${before#* }))
    emit "$run" "$name" "${stage}_server_ns" $((${sa#* } - ${sb#* }))
    grep -q '^marker moved' "$sync/$stage.done" || log "$name: $stage marker not moved"
    local right
    right=$(awk '$3 == "right" { print $4 }' "$sync/$stage.done")
    [[ -z $right ]] || emit "$run" "$name" "${stage}_right" "$right"
    if [[ $stage == latency ]]; then
      awk '$1 == "latency" { print $2 }' "$sync/$stage.done" | tr -d '\r' |
        while read -r ms; do emit "$run" "$name" latency_ms "$ms"; done
    fi
  done
  ((fill == 0)) || emit "$run" "$name" rss_5000_kb "$(rss_of "$pid")"
  kill "$cpid" 2>/dev/null || true
  wait "$cpid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # Wine takes the dead processes' windows and tray icon down a moment later.
  end=$((SECONDS + 20))
  while (($(tray_icons) > icons)) && ((SECONDS < end)); do sleep 0.2; done
  sleep 1
}

for ((run = 1; run <= runs; run++)); do
  # Each run starts one build further on, so that over as many runs as there
  # are builds each takes every place in the order once.
  order=()
  for ((i = 0; i < ${#builds[@]}; i++)); do
    order+=("${builds[(i + run - 1) % ${#builds[@]}]}")
  done
  for b in "${order[@]}"; do
    log "run $run/$runs: ${b%%=*}"
    measure "$run" "${b%%=*}" "${b#*=}"
  done
done

log "raw figures: $out"
python3 - "$out" "$count" <<'PY'
import csv, statistics, sys
path, count = sys.argv[1], int(sys.argv[2])
rows = list(csv.DictReader(open(path), delimiter="\t"))
builds = list(dict.fromkeys(r["build"] for r in rows))
def values(build, metric):
    return [float(r["value"]) for r in rows
            if r["build"] == build and r["metric"] == metric and r["value"] not in ("", "timeout")]
# What a stage's CPU time is divided by: its windows (each raises a creation
# event, a show event and its child's creation event) or its events.
per = {"recorded": "window", "moved": "window", "repeated": "event", "shown": "event",
       "rejected": "window", "refused": "event"}
def fmt(v):
    return "%.1f [%.1f-%.1f]" % (statistics.median(v), min(v), max(v)) if v else "-"
print("| figure | " + " | ".join(builds) + " |")
print("|---|" + "---:|" * len(builds))
for stage, unit in per.items():
    for key, label in (("cpu_ns", "Kelvaris CPU"), ("server_ns", "wineserver CPU")):
        cells = [fmt([x / count / 1000 for x in values(b, stage + "_" + key)]) for b in builds]
        print("| %s, µs per %s (%s) | %s |" % (label, unit, stage, " | ".join(cells)))
    cells = [fmt([x * 10000 / count for x in values(b, stage + "_ticks")]) for b in builds]
    print("| /proc/PID/stat, µs per %s (%s) | %s |" % (unit, stage, " | ".join(cells)))
for stage in per:
    cells = [fmt(values(b, stage + "_right")) for b in builds]
    print("| windows on the right monitor after %s | %s |" % (stage, " | ".join(cells)))
lat = {b: values(b, "latency_ms") for b in builds}
def run_medians(b):
    runs = sorted(set(r["run"] for r in rows if r["build"] == b and r["metric"] == "latency_ms"))
    return [statistics.median([float(r["value"]) for r in rows if r["build"] == b and
             r["run"] == n and r["metric"] == "latency_ms" and r["value"] != "timeout"])
            for n in runs]
print("| create-to-move latency, ms, median per run | %s |" %
      " | ".join(fmt(run_medians(b)) for b in builds))
print("| create-to-move latency, ms, median of all | %s |" %
      " | ".join("%.1f" % statistics.median(lat[b]) if lat[b] else "-" for b in builds))
print("| create-to-move latency, ms, maximum | %s |" %
      " | ".join("%.1f" % max(lat[b]) if lat[b] else "-" for b in builds))
for key, label in (("rss_start_kb", "resident memory at start, KiB"),
                   ("rss_5000_kb", "resident memory after 5,000 handled windows, KiB")):
    print("| %s | %s |" % (label, " | ".join(fmt(values(b, key)) for b in builds)))
# Each build against the floor, run by run: the runs interleave the builds,
# so a run's ratio compares them under the same load.
if "mover" in builds:
    others = [b for b in builds if b != "mover"]
    print()
    print("| Kelvaris CPU / mover's, per run | " + " | ".join(others) + " |")
    print("|---|" + "---:|" * len(others))
    def per_run(build, metric):
        return {r["run"]: float(r["value"]) for r in rows
                if r["build"] == build and r["metric"] == metric}
    for stage in per:
        cells = []
        for b in others:
            mine, floor = per_run(b, stage + "_cpu_ns"), per_run("mover", stage + "_cpu_ns")
            ratios = [mine[n] / floor[n] for n in mine if n in floor and floor[n] > 0]
            cells.append("%.2f [%.2f-%.2f]" % (statistics.median(ratios), min(ratios), max(ratios))
                         if ratios else "-")
        print("| %s | %s |" % (stage, " | ".join(cells)))
PY
