#!/usr/bin/env bash
# KelvarisCheck is safe among a person's own programs and reports what a bug
# report needs. --help names the options and the exit codes; --list prints
# the case ids; a --report path that cannot be written is refused (exit 2)
# before anything starts, and so is a file of the person's, the Kelvaris
# checked, the check itself or a folder, each left byte for byte. --cases runs only those cases (and Kelvaris' start
# and close, which frame every run), and --json writes a file that parses,
# whose header fields and cases are those of the text; the header holds each
# field a report needs. A program that hands its window over to a child it
# started and ends (a launcher, put where the check looks for a program of
# the system) is watched through its child: tested, not skipped. A packaged
# app's stub (calc.exe on Windows 10, as Wine tells that copy of the check)
# is listed "not run: packaged app" and not started. A check killed in the
# middle of a program's case leaves no process of its run: Kelvaris, the
# launcher and the launcher's child all end with its job. Esc in a window of
# the check ends the run as Ctrl-C does (exit code 6, Kelvaris closed, the
# cursor back), its JSON written over the check's own of a run before, no
# temporary file left; started in a console of its own, as by a
# double-click, it waits for a key before it ends.
# ctest-timeout: 400
# ctest-timeout-32: 900
source "$(dirname "$0")/lib.sh"

fails() { ! "$@"; }

CHECK_EXE=$KELVARIS_BIN/KelvarisCheck.exe
KELVARIS_EXE=$KELVARIS_BIN/Kelvaris.exe
LAUNCHER_EXE=$KELVARIS_BIN64/tests/wine/launcher.exe
[[ -f $CHECK_EXE && -f $LAUNCHER_EXE ]] || fail "no $CHECK_EXE or $LAUNCHER_EXE; build first"

# What this test puts into the prefix goes again at its end.
PLACED=()
place() {
  cp "$1" "$2"
  PLACED+=("$2")
}
W10_KEY='HKCU\Software\Wine\AppDefaults\KelvarisCheckW10.exe'
restore() {
  ((${#PLACED[@]})) && rm -f "${PLACED[@]}"
  "$WINE" reg delete "$W10_KEY" /f >/dev/null 2>&1 || true
}
trap 'restore; cleanup' EXIT

rows() { grep -E '^[a-z][a-z0-9-]* .* (PASS|FAIL|SKIP|RERUN)$' <<<"$1" | awk '{ print $1, $NF }'; }

# ---- --help, --list, a report that cannot be written ----
check_run help 60 "$CHECK_EXE" --help
check_eq "--help: exit code" "$EXIT_CODE" 0
for word in --programs-only --cases --list --json --report 'Exit codes: 0' 'about 40 seconds'; do
  check "--help names $word" grep -qF -- "$word" <<<"$OUT"
done
check_run list 60 "$CHECK_EXE" --list
check_eq "--list: exit code" "$EXIT_CODE" 0
for id in start move-1-2 move-2-1 stay-tiny climb-once ghost-1-2 second-start program-notepad close; do
  check "--list names $id" grep -qx "$id" <<<"$OUT"
done
check_eq "--list starts nothing" "$(tray_icon_count)" 0
t0=$(date +%s)
check_run badreport 60 "$CHECK_EXE" "$(winepath_of "$KELVARIS_EXE")" --report 'Z:\no\such\folder\r.txt'
check_eq "a report that cannot be written: refused" "$EXIT_CODE" 2
check "a report that cannot be written: said at once" test $(($(date +%s) - t0)) -lt $((10 * WAIT_SCALE))
check "a report that cannot be written: named" grep -qF 'cannot write Z:\no\such\folder\r.txt' <<<"$OUT"
check "a report that cannot be written: nothing checked" fails grep -q '^start ' <<<"$OUT"
# ---- Files the check must not write over ----
# A file of the person's (for --report and --json), the Kelvaris checked
# named in capitals, the check itself and a folder: each refused before
# anything runs, and left byte for byte as it was.
mine=$TEST_TMP/notes.txt
printf 'my own notes\r\nline two\r\n' >"$mine"
sums() { sha256sum "$mine" "$KELVARIS_EXE" "$CHECK_EXE" | awk '{ print $1 }' | paste -sd ' '; }
before=$(sums)
kelvaris_caps=$(winepath_of "$(dirname "$KELVARIS_EXE")")\\KELVARIS.EXE
for named in "--report|$(winepath_of "$mine")|not a file the check wrote" \
  "--json|$(winepath_of "$mine")|not a file the check wrote" \
  "--report|$kelvaris_caps|names the Kelvaris to check" \
  "--json|$(winepath_of "$CHECK_EXE")|names KelvarisCheck itself" \
  "--report|$(winepath_of "$TEST_TMP")|names a folder"; do
  IFS='|' read -r option path said <<<"$named"
  check_run keep 60 "$CHECK_EXE" "$(winepath_of "$KELVARIS_EXE")" "$option" "$path"
  check_eq "$option $path: refused" "$EXIT_CODE" 2
  check "$option $path: said" grep -qF "$said" <<<"$OUT"
  check "$option $path: nothing checked" fails grep -q '^start ' <<<"$OUT"
done
check_eq "the refused files are byte for byte as they were" "$(sums)" "$before"
check_run badcase 60 "$CHECK_EXE" "$(winepath_of "$KELVARIS_EXE")" --cases move-1-2,no-such-case
check_eq "an unknown case: refused" "$EXIT_CODE" 2
check "an unknown case: named" grep -qF 'no such case on this desktop: no-such-case' <<<"$OUT"

# ---- --cases and --json ----
mouse_to 111 222
person_window_start
json=$TEST_TMP/run.json
check_run cases 250 "$CHECK_EXE" "$(winepath_of "$KELVARIS_EXE")" --cases move-1-2,stay-tiny,ghost-1-2 \
  --json "$(winepath_of "$json")"
echo "---- --cases move-1-2,stay-tiny,ghost-1-2 ----"
echo "$OUT"
echo "----"
check_eq "--cases: exit code" "$EXIT_CODE" 0
check_eq "--cases: only those rows, framed by the start and close" \
  "$(rows "$OUT" | awk '{ print $1 }' | paste -sd ' ')" "start move-1-2 stay-tiny ghost-1-2 close"
for field in 'System: Windows [0-9.]+ build [0-9]+' 'Elevated \(as administrator\): ' \
  'Remote session: (yes|no)$' "The check's DPI awareness: " \
  'Monitor 1: \\\\\.\\DISPLAY[0-9]+, 0,0 1920x1080, work area 0,0 1920x1080, 96 dpi, scale 100 %, primary$' \
  'Monitor 2: \\\\\.\\DISPLAY[0-9]+, 1920,0 1280x1024, work area .*, 96 dpi, scale 100 %$' \
  'System DPI: 96$' 'Move the pointer to the default button \(SPI_GETSNAPTODEFBUTTON\): (on|off)' \
  'Other programs that can move new windows: none found$' 'EVENT_OBJECT_SHOW: the system' \
  'Processes: Kelvaris and each program the check starts run in a job object' \
  'Kelvaris checked: Z:' '^  version .*, (32|64)-bit, ' \
  "^    Kelvaris' DPI awareness \(of its tray icon's window\): "; do
  check "the header holds $field" grep -Eq "^$field|$field" <<<"$OUT"
done
check "the JSON file parses and matches the text" python3 - "$json" "$TEST_TMP/cases.out" <<'PY'
import json, re, sys
data = json.load(open(sys.argv[1], encoding="utf-8"))
text = open(sys.argv[2], encoding="utf-8").read().replace("\r", "").split("\n")
for f in data["header"]:
    line = f["name"] + ": " + f["value"]
    if f["name"] not in ("KelvarisCheck", "Kelvaris' exe") and line not in text:
        sys.exit("header field not in the text: " + line)
names = [f["name"] for f in data["header"]]
for need in ("System", "Monitor 1", "Monitor 2", "System DPI", "Processes", "EVENT_OBJECT_SHOW",
             "Elevated (as administrator)", "Remote session", "Kelvaris checked"):
    if need not in names:
        sys.exit("no header field " + need)
rows = [(m.group(1), m.group(2)) for m in
        (re.match(r"^([a-z][a-z0-9-]*) .* (PASS|FAIL|SKIP|RERUN)$", l) for l in text) if m]
cases = [(c["id"], c["verdict"]) for c in data["cases"]]
if rows != cases:
    sys.exit("cases %s, rows %s" % (cases, rows))
for c in data["cases"]:
    for key in ("id", "verdict", "expected", "got", "detail", "name"):
        if key not in c:
            sys.exit("case without " + key)
move = [c for c in data["cases"] if c["id"] == "move-1-2"][0]
if not move["expected"] or not move["got"] or not move["detail"]:
    sys.exit("move-1-2 without what was expected and got")
# Wine puts up no ghost window: skipped, with the reason and what it expects.
ghost = [c for c in data["cases"] if c["id"] == "ghost-1-2"][0]
if ghost["verdict"] != "SKIP" or "Wine puts up no ghost window" not in " ".join(ghost["detail"]) \
        or not ghost["expected"]:
    sys.exit("ghost-1-2: %s" % ghost)
if data["summary"] not in text:
    sys.exit("the summary is not the text's")
PY
check_eq "--cases: the cursor is back" "$(winctl cursor)" "111 222"
person_window_back "--cases" "$OUT"

# ---- A launcher, and a packaged app's stub ----
# Where the check looks for programs of the system (charmap.exe is not in
# Wine's prefix; calc.exe neither): system32 and, for the 32-bit check,
# syswow64. The copy of the check that Wine tells it runs on Windows 10
# must not start calc.exe.
for dir in system32 syswow64; do
  [[ -d $WINEPREFIX/drive_c/windows/$dir ]] || continue
  [[ -e $WINEPREFIX/drive_c/windows/$dir/charmap.exe || -e $WINEPREFIX/drive_c/windows/$dir/calc.exe ]] &&
    fail "the prefix has its own charmap.exe or calc.exe"
  place "$LAUNCHER_EXE" "$WINEPREFIX/drive_c/windows/$dir/charmap.exe"
  place "$LAUNCHER_EXE" "$WINEPREFIX/drive_c/windows/$dir/calc.exe"
done
child_out=$TEST_TMP/child.out
# Where the system raises no SHOW, a program raises none either: the check
# raises it once it has seen the window, as for the system's programs.
quiet=
((KELVARIS_SYSTEM_SHOW == 1)) || quiet=' --quiet-show'
export KELVARIS_LAUNCHER_CHILD="$(winepath_of "$CLIENT_EXE") --out $(winepath_of "$child_out") --x 200 --y 150 --w 500 --h 400 --title launched$quiet"
check_run launcher 250 "$CHECK_EXE" "$(winepath_of "$KELVARIS_EXE")" --programs-only \
  --cases program-charmap
echo "---- a launcher as charmap.exe ----"
echo "$OUT"
echo "----"
check_eq "the launcher: exit code" "$EXIT_CODE" 0
check "the launcher's child was started" test -s "$child_out"
check "the launcher is tested through its child's window" \
  grep -Eq '^program-charmap +program charmap\.exe \.* PASS$' <<<"$OUT"
check_eq "--programs-only: only the program's row, framed by the start and close" \
  "$(rows "$OUT" | awk '{ print $1 }' | paste -sd ' ')" "start program-charmap close"
check "the launcher's child does not outlive the check" fails pgrep -f 'client.exe --out .*child.out'

cp "$CHECK_EXE" "$TEST_TMP/KelvarisCheckW10.exe"
"$WINE" reg add "$W10_KEY" /v Version /d win10 /f >/dev/null 2>&1 || fail "could not set the Windows version"
rm -f "$child_out"
check_run stub 250 "$TEST_TMP/KelvarisCheckW10.exe" "$(winepath_of "$KELVARIS_EXE")" --programs-only \
  --cases program-winver
echo "---- a copy of the check on Windows 10, a calc.exe beside it ----"
echo "$OUT"
echo "----"
check_eq "on Windows 10: exit code" "$EXIT_CODE" 0
check "on Windows 10: it says so" grep -Eq '^System: Windows 10\.0 build ' <<<"$OUT"
check "calc.exe: listed, not run: packaged app" \
  grep -Eq '^Program C:\\windows\\system32\\calc\.exe: not run: packaged app' <<<"$OUT"
check "calc.exe: not started" test ! -e "$child_out"
check "calc.exe: no row" fails grep -q '^program-calc ' <<<"$OUT"
"$WINE" reg delete "$W10_KEY" /f >/dev/null 2>&1 || true

# ---- The check killed: its job ends what it started ----
export KELVARIS_LAUNCHER_STAY=1
rm -f "$child_out"
"$WINE" "$CHECK_EXE" "$(winepath_of "$KELVARIS_EXE")" --programs-only --cases program-charmap \
  >"$TEST_TMP/killed.out" 2>&1 &
killed=$!
track "$killed"
wait_until 60 test -s "$child_out" || fail "the launcher's child did not start"
check "before the kill: the launcher runs" pgrep -f 'charmap.exe'
check "before the kill: its child runs" pgrep -f 'client.exe --out .*child.out'
check "before the kill: Kelvaris runs" winctl find --class TCoolTrayIconHandler
kill -9 "$killed"
wait "$killed" 2>/dev/null || true
check "after the kill: Kelvaris ended" wait_until 10 fails winctl find --class TCoolTrayIconHandler
check "after the kill: the launcher ended" wait_until 10 fails pgrep -f 'charmap.exe'
check "after the kill: its child ended" wait_until 10 fails pgrep -f 'client.exe --out .*child.out'
unset KELVARIS_LAUNCHER_STAY KELVARIS_LAUNCHER_CHILD

# ---- Esc in a window of the check ----
# Esc reaches a window of the check as the keyboard's message: posted to
# one of its windows, the way the system queues a key for the window that
# has the focus, again only where the check did not take it (a window that
# went meanwhile): a second Esc cuts the check's cleanup short. (Pressed through X, the key lands only
# when Wine's foreground window is still the one given the X focus, and
# under load a case's windows come and go faster: the presses then counted
# as the person's input and the run ended as one to run again.) Its --json
# names the file of the run above, a file the check wrote: it is replaced.
mouse_to 333 444
"$WINE" "$CHECK_EXE" "$(winepath_of "$KELVARIS_EXE")" --json "$(winepath_of "$json")" \
  >"$TEST_TMP/esc.out" 2>&1 &
pid=$!
track "$pid"
reached() { grep -q "^$1 " "$TEST_TMP/esc.out"; }
wait_until 60 reached move-1-2 || fail "Esc: the check did not get to its cases"
pressed=0
taken() { grep -q '^Interrupted by Esc\.' "$TEST_TMP/esc.out" || gone "$pid"; }
while alive "$pid"; do
  if winctl escape KelvarisCheckWindow >/dev/null; then
    pressed=$((pressed + 1))
    wait_until 5 taken && break
    continue
  fi
  sleep 0.1
done
((pressed)) || fail "Esc: the check had no window to press it in"
note "Esc posted $pressed time(s)"
wait_exit 20 "$pid"
OUT=$(tr -d '\r' <"$TEST_TMP/esc.out")
echo "$OUT" | tail -n 6
check_eq "Esc: exit code" "$EXIT_CODE" 6
check "exit code 6 is the README's Ctrl-C or Esc" grep -q 'Esc' <<<"$(exit_code 6)"
check "Esc: the JSON of the run before is replaced by this run's" python3 - "$json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1], encoding="utf-8"))
ids = [c["id"] for c in data["cases"]]
if ids == ["start", "move-1-2", "stay-tiny", "ghost-1-2", "close"] or "move-1-2" not in ids:
    sys.exit("not this run's cases: %s" % ids)
PY
check_eq "Esc: no temporary file left" "$(find "$TEST_TMP" -name '*.tmp' | wc -l)" 0
check "Esc: said" grep -q '^Interrupted by Esc\.$' <<<"$OUT"
check "Esc: Kelvaris ended by WM_CLOSE with exit code 0" \
  grep -Eq '^Kelvaris ended on WM_CLOSE after [0-9]+ ms, exit code 0$' <<<"$OUT"
check "Esc: no Kelvaris left" fails winctl find --class TCoolTrayIconHandler
wait_until 5 no_tray_icons || fail "Esc: a tray icon stayed"
check_eq "Esc: the cursor is back" "$(winctl cursor)" "333 444"

# ---- Started as by a double-click ----
# Its console is then its own (wineconsole makes one for it, as Explorer
# does): it waits for a key before the console closes with it. Run with its
# output redirected (every run above), it waits for nothing.
console_window() { xdotool search --name 'KelvarisCheck\.exe$' 2>/dev/null | head -n 1; }
has_console() { [[ -n $(console_window) ]]; }
"$WINE" wineconsole "$(winepath_of "$CHECK_EXE")" --no-such-option >/dev/null 2>&1 &
pid=$!
track "$pid"
wait_until 20 has_console || fail "double-click: no console window"
sleep $((3 * WAIT_SCALE))
check "double-click: after its refusal it still waits" alive "$pid"
xdotool windowfocus "$(console_window)" key space
wait_exit 10 "$pid"
check_eq "double-click: a key ends it, with its own exit code" "$EXIT_CODE" 2

done_ok
