#!/usr/bin/env bash
# A two-monitor Win32 desktop for Kelvaris's Wine tests and demo.
#
#   desktop.sh start STATEDIR [WINE]
#                               Xorg (dummy driver) on a free display with
#                               DUMMY0 1920x1080 at 0,0 (primary) and DUMMY1
#                               1280x1024 at 1920,0; trayer as tray host; a
#                               fresh Wine prefix with both halves (64-bit
#                               and 32-bit programs); an idle Wine process.
#                               Writes STATEDIR/env for `source`. WINE is 8
#                               (the host's Wine, the default) or 10 (the
#                               private Wine 10 root of scripts/wine10, whose
#                               prefix has the 64-bit half only).
#   desktop.sh start STATEDIR 10 dpi
#                               The same on Wine 10 with a third monitor,
#                               DUMMY2 800x600 at 3200,0, and the second
#                               monitor at 144 DPI (150 %), the others at
#                               96: set in the session's registry before
#                               any program of a test starts, which is what
#                               Wine 10 reports to a process that starts
#                               after it. The env file then names the DPIs.
#   desktop.sh start STATEDIR 8 three
#                               A desk of three on Wine 8: DUMMY2 800x600
#                               at the left, DUMMY0 1920x1080 (primary) and
#                               DUMMY1 2560x1440 at its right; Wine puts the
#                               primary's corner at 0,0, the small monitor
#                               at -800,0.
#   desktop.sh stop STATEDIR    Ends everything that start began, by id.
#
# KELVARIS_DESKTOP_WORKAREA="X Y W H", when set (the demo sets it; the
# tests do not), is put on the root window as _NET_WORKAREA before the
# first Wine process, from which Wine takes the primary monitor's work area:
# room for a taskbar, as on a real desk. KELVARIS_DESKTOP_DPI (the demo's
# too) sets the system DPI of the session, 96 when unset.
#
# Both are idempotent; stop also cleans up after a start that failed halfway.
set -euo pipefail

usage() {
  echo "usage: $0 start STATEDIR [8|10 [dpi]] | start STATEDIR 8 three | stop STATEDIR" >&2
  exit 2
}
(($# >= 2 && $# <= 4)) || usage
action=$1
state=$2
[[ $state == /* ]] || state="$PWD/$state"
# A stopped desktop remembers which Wine it ran, so that stop ends the
# session with that Wine's own server.
version=${3:-$(cat "$state/wine-version" 2>/dev/null || echo 8)}
[[ $version == 8 || $version == 10 ]] || usage
layout=${4:-two}
[[ $layout == two || ($layout == dpi && $version == 10) || ($layout == three && $version == 8) ]] ||
  usage

# One Wine for both bitnesses (scripts/wine32/setup.sh makes it): WINE runs
# a PE32 program through the i386 loader and a PE32+ one through wine64, in
# the same prefix and wineserver.
# shellcheck source=wine32/paths.sh
source "$(dirname "$0")/wine32/paths.sh"
wine32_root=$(wine32_root)
if [[ $version == 10 ]]; then
  # shellcheck source=wine10/paths.sh
  source "$(dirname "$0")/wine10/paths.sh"
  WINE=${WINE:-$(wine10_root)/bin/wine}
  WINE32=
  WINESERVER=${WINESERVER:-$(wine10_root)/bin/wineserver}
else
  WINE=${WINE:-$wine32_root/usr/lib/wine/wine-any}
  WINE32=${WINE32:-$wine32_root/usr/lib/wine/wine}
  WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
fi
prefix="$state/prefix"
pids="$state/pids"  # "name pid" lines, appended as each piece starts

log() { echo "desktop: $*" >&2; }

record() { echo "$1 $2" >>"$pids"; }

pid_of() { [[ -f $pids ]] && awk -v n="$1" '$1 == n { p = $2 } END { if (p) print p }' "$pids"; }

alive() { [[ -n ${1:-} ]] && kill -0 "$1" 2>/dev/null; }

# Ends one process by id: TERM, then KILL if it lingers.
end_pid() {
  local pid=$1 i
  alive "$pid" || return 0
  kill "$pid" 2>/dev/null || true
  for ((i = 0; i < 30; i++)); do
    alive "$pid" || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

# The calling shell and its ancestors may carry the prefix in their
# environment (a user who sourced the env file); never end those.
ancestors() {
  local p=$$
  while [[ $p -gt 1 ]]; do
    echo "$p"
    p=$(awk '{ print $4 }' "/proc/$p/stat" 2>/dev/null || echo 1)
  done
}

# Processes whose environment names this prefix: Wine's own services and
# anything a test left behind.
prefix_pids() {
  local keep f pid
  keep=" $(ancestors | tr '\n' ' ') "
  for f in /proc/[0-9]*/environ; do
    pid=${f#/proc/}
    pid=${pid%/environ}
    [[ $keep == *" $pid "* ]] && continue
    if grep -qzxF "WINEPREFIX=$prefix" "$f" 2>/dev/null; then
      echo "$pid"
    fi
  done
}

prefix_idle() { [[ -z $(prefix_pids) ]]; }

stop() {
  local pid
  if [[ -d $prefix ]]; then
    end_pid "$(pid_of idle)"
    WINEPREFIX=$prefix "$WINESERVER" -k 2>/dev/null || true
    for pid in $(prefix_pids); do end_pid "$pid"; done
  fi
  end_pid "$(pid_of trayer)"
  end_pid "$(pid_of xorg)"
  rm -rf "$prefix"
  rm -f "$pids" "$state/env" "$state/wine-version"
}

# Lowest display number from 40 up that nothing holds and that our Xorg
# manages to take (another run may race us for it).
start_xorg() {
  local n i pid
  for ((n = 40; n < 140; n++)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xorg ":$n" -config "$state/xorg.conf" -noreset -nolisten tcp -logfile "$state/xorg.log" \
      -novtswitch -sharevts >"$state/xorg.out" 2>&1 &
    pid=$!
    record xorg "$pid"
    for ((i = 0; i < 100; i++)); do
      alive "$pid" || break
      # The display must be our server's: a desktop started at the same
      # moment may have taken it, and its server answers there too.
      if [[ $(tr -dc '0-9' <"/tmp/.X$n-lock" 2>/dev/null) == "$pid" ]] &&
        xdpyinfo -display ":$n" >/dev/null 2>&1; then
        display=":$n"
        return 0
      fi
      sleep 0.1
    done
    end_pid "$pid"
  done
  log "no Xorg could start; see $state/xorg.log"
  return 1
}

write_xorg_conf() {
  local virtual=3200 height=1080
  [[ $layout == two ]] || virtual=4000
  if [[ $layout == three ]]; then
    virtual=5280
    height=1440
  fi
  cat >"$state/xorg.conf" <<CONF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection

Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection

Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
  Modeline "2560x1440" 150.75 2560 2720 2992 3424 1440 1443 1448 1468 -hsync +vsync
EndSection

Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
    Virtual $virtual $height
  EndSubSection
EndSection
CONF
}

wait_for() {  # wait_for TENTHS COMMAND...
  local n=$1 i
  shift
  for ((i = 0; i < n; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# The Japanese menu texts need a font that Wine links to its UI fonts.
link_japanese_font() {
  local face
  for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI"; do
    "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$face" /t REG_MULTI_SZ /d 'ipag.ttf,IPAGothic' /f >>"$state/wine.log" 2>&1
  done
}

# wineboot of wine64 leaves syswow64 empty: 32-bit programs would find no
# kernel32. Fill it with the i386 DLLs and let the 32-bit setupapi register
# them, as a WoW64 prefix has it.
add_32bit_half() {
  local syswow64=$prefix/drive_c/windows/syswow64
  cp "$wine32_root"/usr/lib/i386-linux-gnu/wine/i386-windows/* "$syswow64/"
  cp /usr/lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll "$syswow64/"
  "$WINE32" 'C:\windows\syswow64\rundll32.exe' setupapi,InstallHinfSection Wow64Install 128 \
    '\\?\Z:\usr\share\wine\wine.inf' >>"$state/wine.log" 2>&1
}

# Wine 10 reports a display source's DPI from its "Dpi" value, read by each
# process as it starts: the second monitor (the source whose mode is placed
# at x 1920) gets 144, every other 96. Written after the session began (its
# start writes the values anew) and before anything of a test runs.
VIDEO_KEY='HKLM\System\CurrentControlSet\Hardware Profiles\Current\System\CurrentControlSet\Control\Video'
set_monitor_dpis() {
  local key x dpi n=0
  while IFS=$'\t' read -r key x; do
    dpi=96
    ((x == 1920)) && dpi=144
    "$WINE" reg add "$key" /v Dpi /t REG_DWORD /d "$dpi" /f >>"$state/wine.log" 2>&1 || return 1
    n=$((n + 1))
  done < <("$WINE" reg query "$VIDEO_KEY" /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY/ { key = ($0 ~ /\\Sources\\[0-9a-fA-F]+$/) ? $0 : "" }
    key != "" && $1 == "Current" && $2 == "REG_BINARY" {
      # The mode as a DEVMODE-like record: its x position is the 32-bit
      # little-endian number at byte 4.
      h = substr($3, 9, 8)
      x = 0
      for (i = 7; i >= 1; i -= 2) x = x * 256 + index("0123456789ABCDEF", substr(h, i, 1)) * 16 - 16 + index("0123456789ABCDEF", substr(h, i + 1, 1)) - 1
      if (x >= 2147483648) x -= 4294967296
      print key "\t" x
    }')
  ((n == 3)) || {
    log "found $n display sources to set the DPI of, not 3"
    return 1
  }
}

start() {
  local pid
  if [[ $version == 10 ]]; then
    [[ -x $WINE ]] || {
      log "no Wine 10 at $WINE (run scripts/setup.sh)"
      return 1
    }
  else
    [[ -x $WINE && -x $WINE32 ]] || {
      log "no Wine for both bitnesses at $wine32_root (run scripts/setup.sh)"
      return 1
    }
  fi
  mkdir -p "$state"
  if [[ -f $state/env ]] && alive "$(pid_of xorg)" && alive "$(pid_of trayer)" &&
    alive "$(pid_of idle)"; then
    log "already running ($(grep -o 'DISPLAY=[^ ]*' "$state/env"))"
    return 0
  fi
  stop  # whatever a failed start left
  : >"$pids"
  echo "$version" >"$state/wine-version"

  write_xorg_conf
  start_xorg
  export DISPLAY=$display

  local second='DUMMY1 connected 1280x1024+1920+0' third=
  if [[ $layout == three ]]; then
    xrandr --addmode DUMMY1 2560x1440
    xrandr --addmode DUMMY2 800x600
    xrandr --output DUMMY2 --mode 800x600 --pos 0x0 \
      --output DUMMY0 --mode 1920x1080 --pos 800x0 --primary \
      --output DUMMY1 --mode 2560x1440 --pos 2720x0
    second='DUMMY1 connected 2560x1440+2720+0'
    third='DUMMY2 connected 800x600+0+0'
  else
    xrandr --addmode DUMMY1 1280x1024
    xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --primary \
      --output DUMMY1 --mode 1280x1024 --pos 1920x0
  fi
  if [[ $layout == dpi ]]; then
    xrandr --addmode DUMMY2 800x600
    xrandr --output DUMMY2 --mode 800x600 --pos 3200x0
    third='DUMMY2 connected 800x600+3200+0'
  fi
  # A Wine session started right after the --output call can see only the
  # first monitor for its whole life; a plain query settles the layout.
  xrandr -q >"$state/xrandr.txt"
  grep -q "^$second" "$state/xrandr.txt" || {
    log "second monitor not set up:"
    cat "$state/xrandr.txt" >&2
    return 1
  }
  if [[ -n $third ]] && ! grep -q "^$third" "$state/xrandr.txt"; then
    log "third monitor not set up:"
    cat "$state/xrandr.txt" >&2
    return 1
  fi

  if [[ -n ${KELVARIS_DESKTOP_WORKAREA:-} ]]; then
    read -r wx wy ww wh <<<"$KELVARIS_DESKTOP_WORKAREA"
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$wx, $wy, $ww, $wh"
  fi

  # The tray host must exist before the first Wine process, or Wine keeps
  # its own tray window for the session. Its width is fixed: a panel that
  # grows as an icon docks moves the icon after Wine has taken its position,
  # and Wine then routes the icon's mouse input to where it first was.
  trayer --edge bottom --align right --widthtype pixel --width 96 --height 32 --monitor 0 \
    >"$state/trayer.log" 2>&1 &
  record trayer $!
  wait_for 50 xdotool search --name '^panel$' || {
    log "trayer did not come up"
    return 1
  }

  export WINEPREFIX=$prefix WINEDEBUG=-all
  rm -rf "$prefix"
  # No Mono or Gecko: nothing here needs them and their installers would ask.
  WINEDLLOVERRIDES="mscoree=;mshtml=" "$WINE" wineboot -i >"$state/wine.log" 2>&1
  link_japanese_font
  if [[ -n ${KELVARIS_DESKTOP_DPI:-} ]]; then
    "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
      /d "$KELVARIS_DESKTOP_DPI" /f >/dev/null
    "$WINE" reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$KELVARIS_DESKTOP_DPI" /f \
      >/dev/null
  fi
  # Fonts links are read when a session starts: begin a new one. Wine 10's
  # root has no 32-bit half.
  [[ $version == 10 ]] || add_32bit_half
  "$WINESERVER" -k 2>/dev/null || true
  wait_for 50 prefix_idle || true

  # An idle Wine process keeps the session's services running, so each later
  # start takes a fraction of a second instead of more than one. Its stdin is
  # a FIFO opened read-write, so its read never ends.
  rm -f "$state/idle.fifo"
  mkfifo "$state/idle.fifo"
  "$WINE" cmd.exe /c "set /p idle=" <>"$state/idle.fifo" >>"$state/wine.log" 2>&1 &
  pid=$!
  record idle "$pid"
  sleep 1
  alive "$pid" || {
    log "idle Wine process ended; see $state/wine.log"
    return 1
  }

  dpis=
  if [[ $layout == dpi ]]; then
    set_monitor_dpis
    dpis="96 144 96"
  fi

  cat >"$state/env" <<ENV
export DISPLAY=$display
export WINEPREFIX=$prefix
export WINE=$WINE
export WINE32=$WINE32
export WINESERVER=$WINESERVER
export WINEDEBUG=-all
export KELVARIS_WINE=$version
export KELVARIS_MONITOR_DPIS="$dpis"
export KELVARIS_SYSTEM_SHOW=$([[ $version == 10 ]] && echo 1 || echo 0)
export KELVARIS_XORG_PID=$(pid_of xorg)
export KELVARIS_TRAYER_PID=$(pid_of trayer)
export KELVARIS_IDLE_PID=$(pid_of idle)
ENV
  log "up on $display (env: $state/env)"
}

case $action in
  start)
    # Any failing step ends the script (errexit); the trap then undoes the
    # steps that had run.
    started=0
    trap '[[ $started == 1 ]] || { log "start failed; stopping what began"; stop; }' EXIT
    start
    started=1
    ;;
  stop) stop ;;
  *) usage ;;
esac
