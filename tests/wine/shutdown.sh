#!/usr/bin/env bash
# The real Kelvaris.exe ended by others and started twice at once: WM_CLOSE
# posted to each of its windows, as a polite taskkill or an uninstaller does,
# ends it as "終了" does (exit code 0, the icon gone); two instances started at
# the same moment leave one process and one icon, the other ending with 0.
# After each, a Kelvaris still relocates.
# ctest-timeout: 200
source "$(dirname "$0")/lib.sh"

# ---- WM_CLOSE to each of the program's windows ----------------------------------
for class in TApplication TCoolTrayIconHandler TmainForm; do
  kelvaris_start
  wait_tray_icon 15 || fail "no tray icon"
  hwnd=$(kelvaris_window "$class") || fail "no window of class $class"
  t0=$(date +%s%N)
  winctl close "$hwnd" || fail "could not post WM_CLOSE to $class $hwnd"
  wait_exit 5 "$KELVARIS_PID"
  note "ended $((($(date +%s%N) - t0) / 1000000)) ms after WM_CLOSE to $class"
  check_eq "exit code after WM_CLOSE to $class" "$EXIT_CODE" 0
  check "icon leaves the tray after WM_CLOSE to $class" wait_until 5 no_tray_icons
  KELVARIS_PID=
done
kelvaris_start
wait_tray_icon 15 || fail "no tray icon after the closes"
still_relocates "WM_CLOSE to every window of earlier instances"
kelvaris_stop

# ---- Two starts at the same moment ----------------------------------------------
ROUNDS=5
for ((round = 1; round <= ROUNDS; round++)); do
  kelvaris_start
  first=$KELVARIS_PID
  kelvaris_start
  second=$KELVARIS_PID
  # One of the two ends by itself; which one is the race's business.
  wait_until 10 eval '! alive '"$first"' || ! alive '"$second" ||
    fail "round $round: both instances still run after 10 s"
  if alive "$first"; then survivor=$first loser=$second; else survivor=$second loser=$first; fi
  wait_exit 2 "$loser"
  check_eq "round $round: exit code of the instance that ended" "$EXIT_CODE" 0
  sleep 1
  check "round $round: the other instance runs on" alive "$survivor"
  wait_tray_icon 10 || fail "round $round: no tray icon"
  check_int "round $round: icons in the tray" "$(tray_icon_count)" -eq 1
  check_int "round $round: Kelvaris application windows" \
    "$(winctl list TApplication | awk '$2 == 0' | wc -l)" -eq 1
  KELVARIS_PID=$survivor
  if ((round == ROUNDS)); then still_relocates "two simultaneous starts"; fi
  kelvaris_stop
done

done_ok
