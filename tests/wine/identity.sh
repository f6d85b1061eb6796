#!/usr/bin/env bash
# Window identity with real processes and files under Wine: the title, class
# and true-case image path of another process's window whose exe was started
# through a wrongly cased path; the exclusion table on real windows; Wine's
# device names and the device form of an image; the drive test; true case,
# 8.3 aliases and the existence test on real directories, files and links.
# ctest-timeout: 180
source "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8  # the Japanese titles pass through the command line

PROBE_EXE=$KELVARIS_BIN/tests/wine/identityprobe.exe
[[ -f $PROBE_EXE ]] || fail "no $PROBE_EXE; build the mingw-x86_64 preset first"

# probe ARGS...: the probe's answers, without Windows' CRs.
probe() {
  local out
  out=$("$WINE" "$PROBE_EXE" "$@" 2>/dev/null) || fail "identityprobe $* failed"
  printf '%s\n' "${out//$'\r'/}"
}
# window_field HWND KEY: one answer of `probe window HWND`.
window_field() { probe window "$1" | sed -n "s/^window $1 $2 //p"; }
lower() { printf '%s' "${1,,}"; }

# Windows forms of the test's directory: Wine maps the Linux root to Z:.
WTMP=$(winepath_of "$TEST_TMP")

# ---- the system directory and the drives ----

sysdir=$(probe sysdir | sed -n 's/^sysdir //p')
check "the system directory ends in a backslash ($sysdir)" \
  grep -qE '^[A-Z]:\\.*\\$' <<<"$sysdir"
check_eq "psapi is a file in the system directory" \
  "$(probe exists "${sysdir}Psapi.dll")" "exists 1"

drives=$(probe drives)
note "$drives"
cdev=$(sed -n 's/^drive C: //p' <<<"$drives")
zdev=$(sed -n 's/^drive Z: //p' <<<"$drives")
check_eq "C: is Wine's first hard-disk volume" "$cdev" '\Device\HarddiskVolume1'
check_eq "Z: (the Linux root) is its second" "$zdev" '\Device\HarddiskVolume2'
check_eq "drive names are not case-sensitive" "$(probe dosdevice c:)" \
  'dosdevice c: \Device\HarddiskVolume1'
check "no device name is a prefix of another's path without its backslash" \
  test "${cdev#"$zdev"}" == "$cdev" -a "${zdev#"$cdev"}" == "$zdev"
missing=
for l in {Q..Y}; do
  grep -q "^drive $l:" <<<"$drives" || {
    missing=$l
    break
  }
done
[[ -n $missing ]] || fail "every letter Q..Y is a drive"
check_eq "ready drives" "$(probe ready C ready z ready '\' ready "$missing" ready 1 | tr '\n' ' ')" \
  "ready C 1 ready z 1 ready \\ 1 ready $missing 0 ready 1 0 "

# ---- another process's window, started through a wrongly cased path ----

mkdir -p "$TEST_TMP/IdApp"
cp "$CLIENT_EXE" "$TEST_TMP/IdApp/IdClient.exe"
stored="$WTMP\\IdApp\\IdClient.exe"
typed="$(lower "$WTMP")\\idapp\\IDCLIENT.EXE"
typed="z${typed:1}"
out="$TEST_TMP/idclient.out"
"$WINE" "$typed" --out "$(winepath_of "$out")" --title $'Kelvaris \u8868\u793A  \t' \
  --class KelvarisIdentityClass >>"$TEST_TMP/idclient.log" 2>&1 &
track $!
wait_until 10 test -s "$out" || fail "the client started as $typed reported no window"
read -r hwnd _ <"$out"

answers=$(probe window "$hwnd" devicepath "$hwnd")
note "$answers"
get() { sed -n "s/^window $hwnd $1 //p" <<<"$answers"; }
processimage=$(get processimage)
image=$(get image)
check_eq "the title, cut of its trailing blanks and tab" "$(get title)" 'Kelvaris <U+8868><U+793A>'
check_eq "the class name" "$(get class)" KelvarisIdentityClass
check_eq "the process image path names the started file" "$(lower "$processimage")" \
  "$(lower "$stored")"
# The drive part stays as the system wrote it; every component takes the
# case stored on disk.
check_eq "the identity's image path is in its stored case" "$image" \
  "${processimage:0:2}${stored:2}"
check_eq "an ordinary window of another process is a target" "$(get target)" 1
devicepath=$(sed -n 's/^devicepath //p' <<<"$answers")
check "the device form begins with Z:'s device name and a backslash ($devicepath)" \
  test "${devicepath:0:$((${#zdev} + 1))}" == "$zdev\\"
check_eq "device name replaced by its drive gives the same file" \
  "$(lower "Z:${devicepath:${#zdev}}")" "$(lower "$stored")"
check_eq "a window found by its title has the same identity" \
  "$(probe find $'Kelvaris \u8868\u793A  \t' | sed -n 's/^window [0-9]* image //p')" "$image"

# ---- the exclusion table on real windows ----

# excluded TITLE CLASS EXPECTED_TARGET WHY
excluded() {
  local name=w$CHECKS
  client_start "$name" --title "$1" --class "$2" --no-child
  local h=${CLIENT_HWND[$name]}
  check_eq "$4" "$(window_field "$h" target)" "$3"
  client_stop "$name"
}
excluded Drag SysDragImage 0 "a drag image is no target"
excluded 'Drag  ' SysDragImage 0 "a drag image with trailing blanks is no target"
excluded Drag KelvarisDragLike 1 "a window titled Drag of another class is a target"
excluded $'\u30B9\u30BF\u30FC\u30C8 \u30E1\u30CB\u30E5\u30FC' DV2ControlHost 0 \
  "the Start menu is no target"
excluded $'\u30B8\u30E3\u30F3\u30D7 \u30EA\u30B9\u30C8' DV2ControlHost 0 "a jump list is no target"
excluded 'Jump' DV2ControlHost 1 "DV2ControlHost with another title is a target"
excluded $'\u30B9\u30BF\u30FC\u30C8' KelvarisStart 1 "a Start title of another class is a target"

# ---- true case and existence on real directories ----

mkdir -p "$TEST_TMP/Mixed/CaseDir" "$TEST_TMP/Long Directory Name"
echo x >"$TEST_TMP/Mixed/CaseDir/File.TXT"
echo x >"$TEST_TMP/Long Directory Name/Inner File.txt"
ln -s "$TEST_TMP/Mixed/CaseDir/File.TXT" "$TEST_TMP/tofile"
ln -s "$TEST_TMP/Mixed" "$TEST_TMP/todir"
ln -s "$TEST_TMP/nothing" "$TEST_TMP/dangling"
W=$(lower "$WTMP")
short=$("$WINE" winepath -s "$WTMP\\Long Directory Name\\Inner File.txt" 2>/dev/null | tr -d '\r')
note "8.3 form: $short"
[[ $short == *~* ]] || fail "Wine gave no 8.3 form ($short)"

truecase() { probe truecase "$1" | sed -n 's/^truecase //p'; }
check_eq "every component takes its stored case; the drive as written" \
  "$(truecase "$W\\mixed\\CASEDIR\\file.txt")" "z${WTMP:1}\\Mixed\\CaseDir\\File.TXT"
check_eq "8.3 components come back long" "$(truecase "$short")" \
  "${short:0:2}${WTMP:2}\\Long Directory Name\\Inner File.txt"
check_eq "a missing component stays as written" \
  "$(truecase "$W\\mixed\\Missing\\x.TXT")" "z${WTMP:1}\\Mixed\\Missing\\x.TXT"
check_eq "a relative path is made absolute first" \
  "$(cd "$TEST_TMP/Mixed" && truecase 'casedir\file.txt')" "$WTMP\\Mixed\\CaseDir\\File.TXT"
check_eq "a root stays" "$(truecase 'c:\')" 'c:\'

exists() { probe exists "$1" | sed -n 's/^exists //p'; }
check_eq "a file exists (any case)" "$(exists "$W\\mixed\\casedir\\file.txt")" 1
check_eq "a directory is no file" "$(exists "$WTMP\\Mixed")" 0
check_eq "a missing file" "$(exists "$WTMP\\Mixed\\gone.txt")" 0
check_eq "a missing directory" "$(exists "$WTMP\\Gone\\gone.txt")" 0
check_eq "a wildcard is no name" "$(exists "$WTMP\\Mixed\\CaseDir\\*")" 0
check_eq "a link to a file" "$(exists "$WTMP\\tofile")" 1
check_eq "a link to a directory" "$(exists "$WTMP\\todir")" 0
check_eq "a dangling link" "$(exists "$WTMP\\dangling")" 0
check_eq "a drive that does not exist" "$(exists "$missing:\\x.exe")" 0

done_ok
