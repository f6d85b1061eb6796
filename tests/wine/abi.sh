#!/usr/bin/env bash
# The calling convention at the exe's boundary with the system, read from
# the machine code of the built exe (the link map names where each function
# lies). On 32-bit Windows the system calls the program's callbacks as
# stdcall and the psapi, shcore and dwmapi functions found with
# GetProcAddress are stdcall: a callback must pop its own arguments, and a
# caller of such a function must let the callee pop them. A slip there does not show in behaviour under
# Wine, whose callers restore the stack pointer from their frame (a mutant
# exe with a cdecl hook callback, window procedure, answer callback or psapi pointer type
# passed every relocation and identity check), so it is checked here, where
# it cannot hide. The 64-bit build has one convention: callbacks pop nothing.
#
# For the 32-bit build the checker is first shown a program with cdecl
# callbacks and cdecl pointers to stdcall functions, which it must reject.
# wine10: a check of the built exe itself, which does not depend on the Wine it runs on
# ctest-timeout: 60
source "$(dirname "$0")/lib.sh"

if ((KELVARIS_BITS == 32)); then
  objdump=i686-w64-mingw32-objdump
else
  objdump=x86_64-w64-mingw32-objdump
fi

# Each row: the mangled-name fragment of a function, then what it must do:
# "ret N" (every return pops N bytes of arguments) or "calls N" (after its
# indirect call the caller takes back the N bytes the callee popped).
if ((KELVARIS_BITS == 32)); then
  rows=(
    "WinEventTrampoline|ret 0x1c|the WinEvent hook callback (7 arguments)"
    "WndTrampoline|ret 0x10|the window procedure (4 arguments)"
    "ReportMonitor|ret 0x10|the monitor enumeration callback (4 arguments)"
    "SendAsyncTrampoline|ret 0x10|the answer callback of SendMessageCallbackW (4 arguments)"
    "CallGetModuleFileNameExW|calls 0x10|the call of GetModuleFileNameExW (4 arguments)"
    "CallGetProcessImageFileNameW|calls 0xc|the call of GetProcessImageFileNameW (3 arguments)"
    "CallGetDpiForMonitor|calls 0x10|the call of GetDpiForMonitor (4 arguments)"
    "CallDwmGetWindowAttribute|calls 0x10|the call of DwmGetWindowAttribute (4 arguments)"
  )
else
  rows=(
    "WinEventTrampoline|ret|the WinEvent hook callback"
    "WndTrampoline|ret|the window procedure"
    "ReportMonitor|ret|the monitor enumeration callback"
    "SendAsyncTrampoline|ret|the answer callback of SendMessageCallbackW"
  )
fi

# code EXE MAP NAME: the disassembly of the function whose section name
# contains NAME (sections are per function: -ffunction-sections).
code() {
  local exe=$1 map=$2 name=$3 addr size
  read -r addr size < <(awk -v n="$name" '
    found && $1 ~ /^0x/ { print $1, $2; exit }
    $1 ~ /^\.text\$/ && index($1, n) { found = 1; if ($2 ~ /^0x/) { print $2, $3; exit } }' "$map")
  [[ -n $addr && -n $size ]] || return 1
  "$objdump" -d --no-show-raw-insn --start-address="$addr" --stop-address=$((addr + size)) "$exe" |
    awk -F'\t' 'NF >= 2 { print $2 }'
}

# check_abi EXE MAP: prints a line per row; non-zero if any row is broken.
check_abi() {
  local exe=$1 map=$2 faults=0 row name rule what asm want got
  for row in "${rows[@]}"; do
    IFS='|' read -r name rule what <<<"$row"
    if ! asm=$(code "$exe" "$map" "$name") || [[ -z $asm ]]; then
      echo "  FAIL: $what: $name not found in $map"
      faults=$((faults + 1))
      continue
    fi
    case $rule in
      ret*)
        want=${rule#ret}
        want=${want# }
        # The distinct returns, "ret" or "ret 0x1c", one a line.
        got=$(grep -E '^ret' <<<"$asm" | sed -E 's/^ret[lq]? *\$?/ret /; s/ $//' | sort -u)
        if [[ $got == "ret${want:+ $want}" ]]; then
          echo "  $what returns with '$got'"
        else
          echo "  FAIL: $what returns with '${got//$'\n'/, }', not 'ret${want:+ $want}'"
          faults=$((faults + 1))
        fi
        ;;
      calls*)
        want=${rule#calls }
        got=$(awk '/^call +\*/ { getline; print; exit }' <<<"$asm")
        if [[ $got =~ ^sub\ +\$$want,%esp$ ]]; then
          echo "  $what lets the callee pop its arguments ($got after the call)"
        else
          echo "  FAIL: $what pops the arguments itself (after the call: '${got:-nothing}')"
          faults=$((faults + 1))
        fi
        ;;
    esac
  done
  ((faults == 0))
}

# ---- The checker rejects what it must (32-bit: where conventions differ) ----
if ((KELVARIS_BITS == 32)); then
cat >"$TEST_TMP/wrong.cpp" <<'CPP'
#include <windows.h>
namespace {
// Both conventions wrong on purpose: cdecl where the system expects stdcall.
void __cdecl WinEventTrampoline(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {}
LRESULT __cdecl WndTrampoline(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
BOOL __cdecl ReportMonitor(HMONITOR, HDC, LPRECT, LPARAM) { return TRUE; }
void __cdecl SendAsyncTrampoline(HWND, UINT, ULONG_PTR, LRESULT) {}
}  // namespace
namespace os {
using Fn4 = DWORD (*)(HANDLE, HMODULE, LPWSTR, DWORD);
using Fn3 = DWORD (*)(HANDLE, LPWSTR, DWORD);
using FnDpi = HRESULT (*)(HMONITOR, int, UINT*, UINT*);
using FnDwm = HRESULT (*)(HWND, DWORD, PVOID, DWORD);
__attribute__((noinline)) DWORD CallGetModuleFileNameExW(FARPROC f, HANDLE p, HMODULE m, LPWSTR b, DWORD n) {
  return reinterpret_cast<Fn4>(f)(p, m, b, n);
}
__attribute__((noinline)) DWORD CallGetProcessImageFileNameW(FARPROC f, HANDLE p, LPWSTR b, DWORD n) {
  return reinterpret_cast<Fn3>(f)(p, b, n);
}
__attribute__((noinline)) int CallGetDpiForMonitor(FARPROC f, HMONITOR m, int t, UINT* x, UINT* y) {
  return static_cast<int>(reinterpret_cast<FnDpi>(f)(m, t, x, y));
}
__attribute__((noinline)) int CallDwmGetWindowAttribute(FARPROC f, HWND h, DWORD a, PVOID v, DWORD n) {
  return static_cast<int>(reinterpret_cast<FnDwm>(f)(h, a, v, n));
}
}  // namespace os
int main() {
  SetWinEventHook(0, 0, nullptr, reinterpret_cast<WINEVENTPROC>(&WinEventTrampoline), 0, 0, 0);
  WNDCLASSW wc{};
  wc.lpfnWndProc = reinterpret_cast<WNDPROC>(&WndTrampoline);
  RegisterClassW(&wc);
  EnumDisplayMonitors(nullptr, nullptr, reinterpret_cast<MONITORENUMPROC>(&ReportMonitor), 0);
  SendMessageCallbackW(nullptr, 0, 0, 0, reinterpret_cast<SENDASYNCPROC>(&SendAsyncTrampoline), 0);
  FARPROC f = GetProcAddress(LoadLibraryW(L"psapi.dll"), "GetModuleFileNameExW");
  return static_cast<int>(os::CallGetModuleFileNameExW(f, nullptr, nullptr, nullptr, 0) +
                          os::CallGetProcessImageFileNameW(f, nullptr, nullptr, 0)) +
         os::CallGetDpiForMonitor(f, nullptr, 0, nullptr, nullptr) +
         os::CallDwmGetWindowAttribute(f, nullptr, 0, nullptr, 0);
}
CPP
i686-w64-mingw32-g++ -Os -fno-omit-frame-pointer -ffunction-sections "$TEST_TMP/wrong.cpp" -o "$TEST_TMP/wrong.exe" \
  -Wl,-Map="$TEST_TMP/wrong.map" ||
  fail "could not build the checker's counter-example"
rc=0
out=$(check_abi "$TEST_TMP/wrong.exe" "$TEST_TMP/wrong.map") || rc=$?
echo "$out"
check_int "checker rejects cdecl callbacks and cdecl psapi and shcore pointers" "$rc" -ne 0
check_int "checker names each of the eight wrong places" "$(grep -c 'FAIL' <<<"$out")" -eq 8
fi

# ---- The built exe ----
map=$KELVARIS_BIN/Kelvaris.map
[[ -f $map ]] || fail "missing $map (the link map is written beside the exe)"
rc=0
out=$(check_abi "$KELVARIS_EXE" "$map") || rc=$?
echo "$out"
check_eq "$KELVARIS_BITS-bit exe: every boundary with the system in its calling convention" "$rc" 0

done_ok
