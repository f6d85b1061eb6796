#!/usr/bin/env bash
# KelvarisCheck on a desk of three: a 1920x1080 primary, a 2560x1440 monitor
# at its right and an 800x600 one at its left, where the check's usual
# places and sentinels from the large monitor to the small one would not
# land. Against a stand-in Kelvaris.exe that puts up a tray icon and moves
# nothing it passes no case that needs Kelvaris to act or to leave a window
# alone: only Kelvaris' start, its second start and its close; every other
# row fails or is skipped with its reason. Against the real Kelvaris no row
# fails.
# desktop: three
# ctest-timeout: 400
source "$(dirname "$0")/lib.sh"

CHECK_EXE=$KELVARIS_BIN/KelvarisCheck.exe
[[ -f $CHECK_EXE ]] || fail "no $CHECK_EXE; build its preset first"

monitors=$(winctl monitors)
check_eq "three monitors" "$(wc -l <<<"$monitors")" 3
check "the small monitor at the primary's left" grep -q '^2 -800 0 0 600 ' <<<"$monitors"

mkdir -p "$TEST_TMP/standin"
cp "$KELVARIS_BIN64/tests/wine/standin.exe" "$TEST_TMP/standin/Kelvaris.exe"
check_run standin 300 "$CHECK_EXE" "$(winepath_of "$TEST_TMP/standin/Kelvaris.exe")"
echo "---- the check against the stand-in that moves nothing ----"
echo "$OUT"
echo "----"
rows=$(grep -E '^[a-z][a-z0-9-]* .* (PASS|FAIL|SKIP|RERUN)$' <<<"$OUT" | awk '{ print $1, $NF }')
check "the check's table has rows" test -n "$rows"
passed=$(awk '$2 == "PASS" { print $1 }' <<<"$rows" | paste -sd ' ')
check_eq "against the stand-in, only Kelvaris' start, second start and close pass" \
  "$passed" "start second-start close"
check "rows of the pair from the large monitor to the small one fail" grep -qx 'move-2-3 FAIL' <<<"$rows"
check_eq "exit code: a case failed" "$EXIT_CODE" 1
wait_until 5 no_tray_icons || fail "the stand-in's icon stayed"

check_run kelvaris 300 "$CHECK_EXE" "$(winepath_of "$KELVARIS_BIN/Kelvaris.exe")"
echo "---- the check against Kelvaris ----"
echo "$OUT"
echo "----"
check "against Kelvaris, no row fails" \
  grep -Eq '^[0-9]+ passed, 0 failed, [0-9]+ skipped, 0 to run again$' <<<"$(tail -n 1 <<<"$OUT")"
check "against Kelvaris, the pair from the large monitor to the small one passes" \
  grep -Eq '^move-2-3 .* PASS$' <<<"$OUT"
check_eq "against Kelvaris: exit code" "$EXIT_CODE" 0

done_ok
