// A stand-in for Kelvaris.exe that KelvarisCheck must fail: one instance per
// session like the real one, a tray icon on a window of the tray's class,
// WM_CLOSE ends it with exit code 0, and it moves nothing at all. Built for
// the tests only, never packaged.
#include <windows.h>
#include <shellapi.h>

namespace {

constexpr UINT kIconId = 1;
NOTIFYICONDATAW g_icon{};

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      Shell_NotifyIconW(NIM_DELETE, &g_icon);
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Kelvaris/Orvel Project");
  if (mutex) {
    CloseHandle(mutex);
    return 0;
  }
  CreateMutexW(nullptr, FALSE, L"Kelvaris/Orvel Project");

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"TCoolTrayIconHandler";
  if (!RegisterClassExW(&wc)) return 3;
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 4;
  g_icon.cbSize = sizeof g_icon;
  g_icon.hWnd = hwnd;
  g_icon.uID = kIconId;
  g_icon.uFlags = NIF_ICON | NIF_TIP;
  g_icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  lstrcpynW(g_icon.szTip, L"Kelvaris stand-in", 64);
  Shell_NotifyIconW(NIM_ADD, &g_icon);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
