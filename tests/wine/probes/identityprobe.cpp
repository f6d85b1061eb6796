// identityprobe: the program's window identity and path operations, run
// against the real system. Each command is a few arguments; the probe answers
// each with one line and exits. Texts are printed as ASCII, every unit
// outside 0x20..0x7E written <U+XXXX>, so a test compares them exactly.
//
//   window HWND       "window HWND title T" / "class C" / "image I" /
//                     "processimage P" / "target B" (HWND decimal; I as
//                     GetWindowIdentity gives it, P as GetProcessImagePath
//                     gives it, B the answer of IsTargetWindow)
//   devicepath HWND   "devicepath D": GetProcessImageFileNameW of the window's
//                     process as the system gives it (device form)
//   find TITLE        the same for the top-level window with exactly TITLE
//   drives            "drive X: DEVICE" for each drive of GetLogicalDrives,
//                     DEVICE the targets of QueryDosDeviceW joined by "|",
//                     or "none" when the call fails
//   dosdevice NAME    "dosdevice NAME DEVICE", the same for one name
//   ready C           "ready C B": DriveIsReady of the first character of C
//   exists PATH       "exists B": FileExistsOnReadyDrive
//   truecase PATH     "truecase T": GetTrueCasePath
//   sysdir            "sysdir T": GetSystemDirectoryPath
#include "Orvel.h"
#include "os.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string Show(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "<U+%04X>", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

std::u16string U(const wchar_t* s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s));
}

void Window(std::uintptr_t h) {
  const WindowIdentity id = GetWindowIdentity(h);
  std::u16string image, title, className;
  const bool target = IsTargetWindow(h, image, title, className);
  const auto n = static_cast<unsigned long long>(h);
  std::printf("window %llu title %s\n", n, Show(id.Title).c_str());
  std::printf("window %llu class %s\n", n, Show(id.ClassName).c_str());
  std::printf("window %llu image %s\n", n, Show(id.ImagePath).c_str());
  std::printf("window %llu processimage %s\n", n, Show(GetProcessImagePath(h)).c_str());
  std::printf("window %llu target %d\n", n, target ? 1 : 0);
}

// The image path in device form, straight from psapi through the seam.
std::u16string DevicePath(std::uintptr_t h) {
  std::uint32_t pid = 0;
  if (os::GetWindowThreadProcessId(h, &pid) == 0) return u"";
  const os::Handle process =
      os::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, false, pid);
  if (process == 0) return u"";
  char16_t buffer[261] = {};
  const os::Hmodule psapi = os::LoadLibraryW((GetSystemDirectoryPath() + u"Psapi.dll").c_str());
  if (psapi != 0) {
    const os::FarProc fn = os::GetProcAddress(psapi, "GetProcessImageFileNameW");
    if (fn != 0) os::CallGetProcessImageFileNameW(fn, process, buffer, 260);
    os::FreeLibrary(psapi);
  }
  os::CloseHandle(process);
  return buffer;
}

// Every target that QueryDosDeviceW lists for `name`, joined by "|".
std::string Devices(const std::u16string& name) {
  char16_t buffer[4096] = {};
  const std::uint32_t n = os::QueryDosDeviceW(name.c_str(), buffer, 4095);
  if (n == 0) return "none";
  std::string out;
  for (std::uint32_t i = 0; i < n && buffer[i] != u'\0';) {
    const std::u16string target(buffer + i);
    if (!out.empty()) out += "|";
    out += Show(target);
    i += static_cast<std::uint32_t>(target.size()) + 1;
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int i = 1;
  auto arg = [&]() -> std::u16string { return i < argc ? U(argv[i++]) : std::u16string(); };
  while (i < argc) {
    const std::u16string command = arg();
    if (command == u"window") {
      std::uintptr_t h = 0;
      for (char16_t c : arg()) h = h * 10 + static_cast<std::uintptr_t>(c - u'0');
      Window(h);
    } else if (command == u"devicepath") {
      std::uintptr_t h = 0;
      for (char16_t c : arg()) h = h * 10 + static_cast<std::uintptr_t>(c - u'0');
      std::printf("devicepath %s\n", Show(DevicePath(h)).c_str());
    } else if (command == u"find") {
      const std::u16string title = arg();
      const HWND h = ::FindWindowW(nullptr, reinterpret_cast<const wchar_t*>(title.c_str()));
      if (h)
        Window(reinterpret_cast<std::uintptr_t>(h));
      else
        std::printf("find none\n");
    } else if (command == u"drives") {
      const std::uint32_t mask = os::GetLogicalDrives();
      for (int d = 0; d < 26; ++d) {
        if ((mask & (std::uint32_t{1} << d)) == 0) continue;
        const std::u16string name = {static_cast<char16_t>(u'A' + d), u':'};
        std::printf("drive %s %s\n", Show(name).c_str(), Devices(name).c_str());
      }
    } else if (command == u"dosdevice") {
      const std::u16string name = arg();
      std::printf("dosdevice %s %s\n", Show(name).c_str(), Devices(name).c_str());
    } else if (command == u"ready") {
      const std::u16string c = arg();
      std::printf("ready %s %d\n", Show(c).c_str(), !c.empty() && DriveIsReady(c[0]) ? 1 : 0);
    } else if (command == u"exists") {
      std::printf("exists %d\n", FileExistsOnReadyDrive(arg()) ? 1 : 0);
    } else if (command == u"truecase") {
      std::printf("truecase %s\n", Show(GetTrueCasePath(arg())).c_str());
    } else if (command == u"sysdir") {
      std::printf("sysdir %s\n", Show(GetSystemDirectoryPath()).c_str());
    } else {
      std::fprintf(stderr, "identityprobe: unknown command %s\n", Show(command).c_str());
      return 2;
    }
  }
  return 0;
}
