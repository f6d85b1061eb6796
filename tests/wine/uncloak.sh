#!/usr/bin/env bash
# The uncloak with the real Kelvaris.exe, where Wine cloaks nothing (its
# DwmGetWindowAttribute answers DWMWA_CLOAKED with E_NOTIMPL on Wine 8 and
# 10, and it raises no uncloak): the second hook, of EVENT_OBJECT_UNCLOAKED
# alone, is installed beside the first, as Wine's own trace of its hook
# calls tells (it traces no removal; the native tests hold that); no window
# waits for an uncloak, so a window made on the other monitor is moved at
# its creation as before, and one made hidden at its first show; the system
# raises no uncloak the whole time.
# ctest-timeout: 180
source "$(dirname "$0")/lib.sh"

LEFT=(960 500)    # a point on the left monitor (1920x1080 at 0,0)
RIGHT=(2560 500)  # a point on the right monitor (1280x1024 at 1920,0)

events_start
# Wine's trace of the hook calls (its channel "hook") names each hook's
# range as it is installed.
WINEDEBUG=+hook kelvaris_start
wait_tray_icon 15 || fail "no tray icon"
log=$TEST_TMP/kelvaris.log
# installed MIN MAX: the hook of that range (decimal, as Wine traces it) was
# asked for, and the system gave a handle for it.
installed() {
  awk -v want="SetWinEventHook $1,$2," '
    index($0, ":SetWinEventHook ") && index($0, want) { asked = 1; next }
    asked && index($0, "NtUserSetWinEventHook -> ") { ok = $NF != "0" && $NF != "(nil)"; exit }
    END { exit !ok }' "$log"
}
wait_until 10 installed 32792 32792 || true
note "$(grep 'SetWinEventHook' "$log" | tr -d '\r')"
check "the hook of creation to show (0x8000 to 0x8002) is installed" installed 32768 32770
check "a second hook, of the uncloak alone (0x8018), is installed" installed 32792 32792

# Made visible on the left with the cursor on the right: moved at its
# creation, the cloak being unknown here.
mouse_to "${RIGHT[@]}"
client_start plain --x 200 --y 150 --w 600 --h 450 --title "Made visible"
wait_client_bounds 5 plain "$(mapped_bounds 300 250 "${RIGHT[@]}" 200 150 600 450)" \
  "made visible with the cursor on the other monitor: moved at its creation"
client_stop plain

# Made hidden, shown with the cursor on the right: moved at its first show.
mouse_to "${LEFT[@]}"
client_start shy --hidden --x 200 --y 150 --w 600 --h 450 --title "Shown later"
mouse_to "${RIGHT[@]}"
client_show shy
wait_client_bounds 5 shy "$(mapped_bounds 300 250 "${RIGHT[@]}" 200 150 600 450)" \
  "made hidden and shown with the cursor on the other monitor: moved at its show"
client_stop shy

check_int "uncloaks the system raised" "$(grep -c '^[0-9]* 8018 ' "$EVENT_LOG" || true)" -eq 0
kelvaris_stop
done_ok
