// The simulated desktop's processes, libraries, drives and file system.
//
// Like Windows: names compare without regard to (ASCII) letter case and each
// component may be written as its 8.3 alias; a directory search reports the
// stored name; a link is followed when opened but not when its attributes are
// read. Links are followed as the last component only. A call on a handle
// that is not open, or through a function of a library already freed, is a
// bug of the caller: it throws, and the test fails.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Sim.h"

namespace simdesk {
namespace {

// The os:: functions below share one pattern: record the call with its arguments, ask Fail whether
// this is the injected failure, then answer from the state in sim(), in many cases leaving a code
// in lastError. Paths pass through Split, Child and Resolve, which turn them into stored File
// entries. Handles come from NewHandle and count as open while they are in openHandles. A function
// pointer is a module base plus a fixed offset, so a Call function can work out which library it
// belongs to; callers must load, look up, call and only then free.
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorNotReady = 21;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorModNotFound = 126;
constexpr std::uint32_t kErrorProcNotFound = 127;
constexpr std::uint32_t kErrorPartialCopy = 299;
constexpr std::uint32_t kFileAttributeArchive = 0x20;

// Where the exported functions sit inside a simulated module.
constexpr os::FarProc kModuleFileNameOffset = 0x1100;
constexpr os::FarProc kImageFileNameOffset = 0x1200;
constexpr os::FarProc kDpiForMonitorOffset = 0x1300;
constexpr os::FarProc kDwmGetWindowAttributeOffset = 0x1400;

std::string Hex(std::uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

// A null pointer becomes an empty string, so the os:: functions can record and compare their
// arguments without a null test.
std::u16string Text(const char16_t* s) {
  return s ? std::u16string(s) : std::u16string();
}

// Upper-case letters sit 0x20 below the lower-case ones: 'd' (0x64) becomes 'D' (0x44). Letters
// outside ASCII stay as they are, so their two cases remain different names.
char16_t Fold(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  // Equal length is needed before the loop, which indexes b with the positions of a.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// `*` and `?` as FindFirstFileW takes them, without regard to letter case.
bool Glob(const char16_t* pattern, const char16_t* name) {
  if (*pattern == u'\0') return *name == u'\0';
  // The star first matches nothing, then swallows one character and tries again. For "*.txt" and
  // "a.txt" the first try compares '.' with 'a' and fails; after taking the 'a' the rest matches.
  if (*pattern == u'*')
    return Glob(pattern + 1, name) || (*name != u'\0' && Glob(pattern, name + 1));
  // Must come after the star case, so that a trailing star still matches an empty rest, while a
  // question mark needs a character.
  if (*name == u'\0') return false;
  if (*pattern != u'?' && Fold(*pattern) != Fold(*name)) return false;
  return Glob(pattern + 1, name + 1);
}

bool HasWildcard(const std::u16string& s) {
  return s.find_first_of(u"*?") != std::u16string::npos;
}
// Meant for single components: the colon of "D:" belongs to the root, which Split has already
// taken off, so a colon found here makes the name invalid.
bool HasInvalidChar(const std::u16string& s) {
  return s.find_first_of(u"*?\"<>|:") != std::u16string::npos;
}

// Splits an absolute path into its root ("D:" or "\\server\share") and its
// components; false for anything else.
bool Split(const std::u16string& path, std::u16string& root, std::vector<std::u16string>& parts) {
  parts.clear();
  std::size_t rest = 0;
  // For "\\srv\share\dir" serverEnd is 5 and shareEnd is 11, so the root is the first 11 units,
  // "\\srv\share", and the components start at 12. An empty server or share name is refused.
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
    const std::size_t serverEnd = path.find(u'\\', 2);
    if (serverEnd == std::u16string::npos || serverEnd == 2) return false;
    const std::size_t shareEnd = path.find(u'\\', serverEnd + 1);
    if (shareEnd == serverEnd + 1) return false;
    if (shareEnd == std::u16string::npos) {
      root = path;
      return true;
    }
    root = path.substr(0, shareEnd);
    rest = shareEnd + 1;
  } else if (path.size() >= 3 && Fold(path[0]) >= u'A' && Fold(path[0]) <= u'Z' &&
             path[1] == u':' && path[2] == u'\\') {
    root = path.substr(0, 2);
    rest = 3;
  } else {
    return false;
  }
  // Nothing after the root, as in "D:\" with rest 3 and size 3, means success with no components;
  // Resolve takes that as the root itself.
  if (rest >= path.size()) return true;
  // Empty components are kept: "D:\a\" splits into "a" and an empty name, which Resolve then looks
  // up like the others.
  for (std::size_t start = rest;;) {
    const std::size_t end = path.find(u'\\', start);
    parts.push_back(path.substr(start, end == std::u16string::npos ? end : end - start));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return true;
}

// For "D:\a.txt" this gives "D:" without a backslash, the same form Split uses for a root. Child
// depends on that match to find entries directly below a root.
std::u16string ParentOf(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

std::u16string NameOf(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

using File = Desktop::File;

// The entry in the folder stored as `parent` that `name` (long or 8.3) names.
const File* Child(const std::u16string& parent, const std::u16string& name) {
  // The first match in list order wins. The returned pointer refers into sim().files, so use it
  // before that list changes.
  for (const File& f : sim().files) {
    if (!SameName(ParentOf(f.path), parent)) continue;
    // The test for an empty alias matters: without it an empty component would match the first
    // entry in the folder that has no 8.3 name.
    if (SameName(NameOf(f.path), name) || (!f.shortName.empty() && SameName(f.shortName, name)))
      return &f;
  }
  return nullptr;
}

// Outcome of Resolve. An invalid path leaves the other members at their defaults; a root has no
// File, so file is null although the path exists. Test root as well as file before calling a path
// missing.
struct Lookup {
  bool valid = false;  // an absolute path with a valid name
  bool root = false;   // the path is a root ("D:\", "\\server\share")
  const File* file = nullptr;
  bool parentFound = false;  // the folder above the last component exists
};

// Walks down from the root one component at a time. It does not check that the root itself exists
// and never follows linkTarget; CreateFileW does that on its own, while the attribute and search
// calls see the link entry.
Lookup Resolve(const std::u16string& path) {
  Lookup r;
  std::u16string root;
  std::vector<std::u16string> parts;
  if (!Split(path, root, parts)) return r;
  // All components are checked before any lookup, so a bad character late in the path reports an
  // invalid name even if an earlier folder is missing.
  for (const auto& part : parts)
    if (HasInvalidChar(part)) return r;
  r.valid = true;
  if (parts.empty()) {
    r.root = true;
    r.parentFound = true;
    return r;
  }
  std::u16string folder = root;
  const File* f = nullptr;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    f = Child(folder, parts[i]);
    if (!f) {
      // With "D:\a\b\c.txt", a missing b stops at i = 1 and 2 is not 3, so the parent counts as
      // missing; a missing c.txt stops at i = 2, and the parent was found.
      r.parentFound = i + 1 == parts.size();
      return r;
    }
    // A plain file used as a folder ends the walk with parentFound false, which SetNotFound
    // reports as a missing path.
    if (i + 1 < parts.size() && !f->directory) return r;
    // Continue from the stored path, not the typed one: after a component given as an 8.3 alias,
    // the entries below still carry the long name in their paths, and Child compares against
    // those.
    folder = f->path;
  }
  r.file = f;
  r.parentFound = true;
  return r;
}

// Describes the entry itself: a link gets the reparse flag on top of its own directory or archive
// bit, and nothing of its target is read.
std::uint32_t Attributes(const File& f) {
  std::uint32_t a = f.directory ? os::FILE_ATTRIBUTE_DIRECTORY : kFileAttributeArchive;
  if (!f.linkTarget.empty()) a |= os::FILE_ATTRIBUTE_REPARSE_POINT;
  return a;
}

// Call only when Resolve gave no file. A missing last component and a missing folder above it
// yield different codes, as on Windows, so callers can tell them apart.
void SetNotFound(const Lookup& r) {
  if (!r.valid)
    sim().lastError = os::ERROR_INVALID_NAME;
  else
    sim().lastError = r.parentFound ? os::ERROR_FILE_NOT_FOUND : os::ERROR_PATH_NOT_FOUND;
}

os::Handle NewHandle() {
  // The counter moves on before its value is used and is not set back on close, so a closed
  // handle's number is not handed out again and a stale handle stays recognisable. Steps of 4
  // follow real Windows handles.
  const os::Handle h = sim().nextHandle += 4;
  sim().openHandles.insert(h);
  return h;
}

const Desktop::Process& ProcessOf(os::Handle process) {
  // Both tables are needed: processHandles tells which process a handle means, openHandles whether
  // it is still open. A search or file handle is in openHandles too, but has no process entry and
  // so throws as well.
  auto it = sim().processHandles.find(process);
  if (it == sim().processHandles.end() || !sim().openHandles.count(process))
    throw std::logic_error("process query on a handle that is not open: " + Hex(process));
  auto p = sim().processes.find(it->second);
  if (p == sim().processes.end()) throw std::logic_error("process handle of no process");
  return p->second;
}

// The module that exports `fn` at `offset`, which must still be loaded.
void CheckFunction(os::FarProc fn, os::FarProc offset, const char* name) {
  // Subtracting the offset recovers the module base: 0x21300 with offset 0x1300 gives 0x20000,
  // which must be in loadedModules. The first test catches the 0 of a failed GetProcAddress before
  // the subtraction could wrap.
  if (fn < offset || !sim().loadedModules.count(fn - offset))
    throw std::logic_error(std::string("call of ") + name + " through " + Hex(fn) +
                           ", which no loaded library exports");
}

// Copies `text` and a NUL; at most capacity - 1 units of the text.
std::uint32_t CopyOut(const std::u16string& text, char16_t* buffer, std::uint32_t capacity) {
  // A capacity of 0 must leave here, or capacity - 1 would wrap to a huge count. Otherwise
  // "abcdef" into a capacity of 4 stores "abc" and a NUL and returns 3, the length without the
  // NUL.
  if (!buffer || capacity == 0) return 0;
  const std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = u'\0';
  return static_cast<std::uint32_t>(n);
}

// The absolute form of a path as GetFullPathNameW gives it: resolved against
// the current directory, "." and ".." removed, the letter case kept.
std::u16string Absolute(std::u16string path) {
  // Slashes are turned first because all the tests below look for backslashes only.
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  const std::u16string& cwd = sim().currentDirectory;
  std::u16string full;
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
    full = path;
  } else if (path.size() >= 2 && path[1] == u':') {
    // "D:x" is relative to a drive. With the current directory "D:\work" it becomes "D:\work\x";
    // with one on C: it becomes "D:\x", since a single current directory is kept, not one per
    // drive.
    if (path.size() >= 3 && path[2] == u'\\')
      full = path;
    else if (Fold(path[0]) == Fold(cwd[0]))
      full = cwd + u"\\" + path.substr(2);
    else
      full = path.substr(0, 2) + u"\\" + path.substr(2);
  } else if (!path.empty() && path[0] == u'\\') {
    // Only the drive comes from the current directory: "\x" under "D:\work" gives "D:\x". This
    // relies on the current directory starting with a letter and a colon.
    full = cwd.substr(0, 2) + path;
  } else {
    // If the current directory ends in a backslash this doubles it, which does no harm because the
    // loop below drops empty components.
    full = cwd + u"\\" + path;
  }
  // Keep the root (two characters, or "\\server\share"), then fold . and ..
  std::size_t rootEnd = 2;
  if (full[0] == u'\\') {
    const std::size_t serverEnd = full.find(u'\\', 2);
    rootEnd = serverEnd == std::u16string::npos ? full.size() : full.find(u'\\', serverEnd + 1);
    if (rootEnd == std::u16string::npos) rootEnd = full.size();
  }
  std::vector<std::u16string> parts;
  bool trailing = false;
  // The bound is <= so that a final backslash yields one last empty part, which sets trailing.
  // "D:\a\..\b\" has 10 units: a is pushed and popped, b is pushed, and at start 10 the empty part
  // is seen, giving "D:\b\" in the end.
  for (std::size_t start = rootEnd + 1; start <= full.size();) {
    std::size_t end = full.find(u'\\', start);
    if (end == std::u16string::npos) end = full.size();
    const std::u16string part = full.substr(start, end - start);
    trailing = part.empty() && end == full.size();
    if (part == u"..") {
      // A ".." with nothing left to remove is ignored, so "D:\..\x" becomes "D:\x" and the path
      // cannot climb above its root.
      if (!parts.empty()) parts.pop_back();
    } else if (part != u"." && !part.empty()) {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::u16string out = full.substr(0, rootEnd);
  for (const auto& part : parts) out += u"\\" + part;
  // A bare root needs its backslash: "D:\a\.." leaves no parts and must come out as "D:\" and not
  // "D:", which Split refuses.
  if (parts.empty() || trailing) out += u"\\";
  return out;
}

}  // namespace

// Adds the entry and any folder missing above it, since Resolve can only reach a file whose every
// parent is stored. "D:\a\b.txt" in an empty list stores "D:\a" first, then the file. Folders are
// matched by long path alone, so an 8.3 alias in the path would create a second folder.
void Desktop::AddFile(File file) {
  std::u16string root;
  std::vector<std::u16string> parts;
  if (!Split(file.path, root, parts) || parts.empty())
    throw std::logic_error("AddFile needs an absolute path below a root: " + Narrow(file.path));
  std::u16string folder = root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    folder += u"\\" + parts[i];
    bool present = false;
    for (const File& f : files) present = present || SameName(f.path, folder);
    if (!present) {
      File dir;
      dir.path = folder;
      dir.directory = true;
      files.push_back(dir);
    }
  }
  // An entry with the same path is replaced where it stands. It keeps its place in the list, which
  // decides what a wildcard search finds first.
  for (File& f : files) {
    if (SameName(f.path, file.path)) {
      f = std::move(file);
      return;
    }
  }
  files.push_back(std::move(file));
}

}  // namespace simdesk

using simdesk::Hex;
using simdesk::Narrow;
using simdesk::sim;
using simdesk::Text;

namespace os {

// ---- processes and libraries ----

Handle OpenProcess(std::uint32_t desiredAccess, bool inheritHandle, std::uint32_t processId) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("OpenProcess(" + Hex(desiredAccess) + "," + (inheritHandle ? "1" : "0") + "," +
               std::to_string(processId) + ")");
  // Recording comes before the injected failure, so a failed call shows in the trace too. Failures
  // return 0 here, not kInvalidHandle as CreateFileW and FindFirstFileW do.
  if (simdesk::Fail("OpenProcess", simdesk::kErrorAccessDenied)) return 0;
  auto it = sim().processes.find(processId);
  if (it == sim().processes.end()) {
    sim().lastError = simdesk::kErrorInvalidParameter;
    return 0;
  }
  if (!it->second.canOpen) {
    sim().lastError = simdesk::kErrorAccessDenied;
    return 0;
  }
  const Handle h = simdesk::NewHandle();
  sim().processHandles[h] = processId;
  return h;
}

Hmodule LoadLibraryW(const char16_t* path) {
  const simdesk::SeamCall seam(__func__);
  const std::u16string p = Text(path);
  sim().Record("LoadLibraryW(" + Narrow(p) + ")");
  if (simdesk::Fail("LoadLibraryW", simdesk::kErrorModNotFound)) return 0;
  for (const auto& library : sim().libraries) {
    if (simdesk::SameName(library, p)) {
      // Each load gets its own base, even for a library already loaded, so each needs its own
      // FreeLibrary; Windows would count references on one base instead. The 0x10000 step is
      // larger than the export offsets, so addresses from two loads do not overlap.
      const Hmodule m = sim().nextHmodule;
      sim().nextHmodule += 0x10000;
      sim().loadedModules[m] = p;
      return m;
    }
  }
  sim().lastError = simdesk::kErrorModNotFound;
  return 0;
}

Hmodule GetModuleHandleW(const char16_t* name) {
  const simdesk::SeamCall seam(__func__);
  const std::u16string n = Text(name);
  sim().Record("GetModuleHandleW(" + Narrow(n) + ")");
  if (simdesk::Fail("GetModuleHandleW", simdesk::kErrorModNotFound)) return 0;
  // The module found here is not entered in loadedModules, so FreeLibrary on it returns false.
  // GetProcAddress knows it through systemModules.
  for (const auto& [known, module] : sim().systemModules)
    if (simdesk::SameName(known, n)) return module;
  sim().lastError = simdesk::kErrorModNotFound;
  return 0;
}

FarProc GetProcAddress(Hmodule module, const char* name) {
  const simdesk::SeamCall seam(__func__);
  const std::string n = name ? name : "";
  sim().Record("GetProcAddress(" + Hex(module) + "," + n + ")");
  if (simdesk::Fail("GetProcAddress", simdesk::kErrorProcNotFound)) return 0;
  // System modules are tried first because they are not in loadedModules and would otherwise throw
  // below. They export just the two message filter functions, and missingExports can take those
  // away as well.
  for (const auto& [known, system] : sim().systemModules) {
    if (system != module) continue;
    if (sim().missingExports.count(n) ||
        (n != "ChangeWindowMessageFilterEx" && n != "ChangeWindowMessageFilter")) {
      sim().lastError = simdesk::kErrorProcNotFound;
      return 0;
    }
    return module + (n == "ChangeWindowMessageFilter" ? 0x2100 : 0x2200);
  }
  if (!sim().loadedModules.count(module))
    throw std::logic_error("GetProcAddress on a library that is not loaded: " + Hex(module));
  if (sim().missingExports.count(n)) {
    sim().lastError = simdesk::kErrorProcNotFound;
    return 0;
  }
  // Names are compared exactly, letter case included. The library's path plays no part, so any
  // loaded library offers all four functions. The offset added here is what CheckFunction later
  // subtracts.
  if (n == "GetModuleFileNameExW") return module + simdesk::kModuleFileNameOffset;
  if (n == "GetProcessImageFileNameW") return module + simdesk::kImageFileNameOffset;
  if (n == "GetDpiForMonitor") return module + simdesk::kDpiForMonitorOffset;
  if (n == "DwmGetWindowAttribute") return module + simdesk::kDwmGetWindowAttributeOffset;
  sim().lastError = simdesk::kErrorProcNotFound;
  return 0;
}

bool FreeLibrary(Hmodule module) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("FreeLibrary(" + Hex(module) + ")");
  const bool fails = simdesk::Fail("FreeLibrary", simdesk::kErrorInvalidParameter);
  // The erase stands first so that it runs even when the failure is injected: the caller gets
  // false, yet the library is gone and a later call through it throws.
  return sim().loadedModules.erase(module) == 1 && !fails;
}

std::uint32_t CallGetModuleFileNameExW(FarProc fn, Handle process, Hmodule module, char16_t* buffer,
                                       std::uint32_t capacity) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("GetModuleFileNameExW(" + Hex(process) + "," + Hex(module) + "," +
               std::to_string(capacity) + ")");
  // The function and the handle are checked before Fail is asked, so a bug of the caller throws
  // even on the call chosen to fail.
  simdesk::CheckFunction(fn, simdesk::kModuleFileNameOffset, "GetModuleFileNameExW");
  const auto& p = simdesk::ProcessOf(process);
  if (simdesk::Fail("GetModuleFileNameExW", simdesk::kErrorPartialCopy)) return 0;
  // Only module 0, the process's own image, can be asked for; another value fails the same way as
  // a process without an image path.
  if (p.firstQueryFails || module != 0 || p.imagePath.empty()) {
    sim().lastError = simdesk::kErrorPartialCopy;
    return 0;
  }
  // Windows truncates a name that does not fit, and still succeeds.
  return simdesk::CopyOut(p.imagePath, buffer, capacity);
}

std::int32_t CallGetDpiForMonitor(FarProc fn, Hmonitor monitor, std::int32_t dpiType,
                                  std::uint32_t* dpiX, std::uint32_t* dpiY) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("GetDpiForMonitor(" + Hex(monitor) + "," + std::to_string(dpiType) + ")");
  simdesk::CheckFunction(fn, simdesk::kDpiForMonitorOffset, "GetDpiForMonitor");
  constexpr std::int32_t kInvalidArgument = static_cast<std::int32_t>(0x80070057u);  // E_INVALIDARG
  // This function reports through its HRESULT, so no error code is passed for lastError. On
  // failure the two outputs are left untouched.
  if (simdesk::Fail("GetDpiForMonitor")) return kInvalidArgument;
  if (dpiType != MDT_EFFECTIVE_DPI || !dpiX || !dpiY) return kInvalidArgument;
  for (const simdesk::Monitor& m : sim().monitors) {
    if (m.handle != monitor) continue;
    if (m.dpiFails) return kInvalidArgument;
    *dpiX = m.dpi;
    *dpiY = m.dpi;
    return 0;
  }
  return kInvalidArgument;  // a monitor that is gone
}

std::int32_t CallDwmGetWindowAttribute(FarProc fn, Hwnd hwnd, std::uint32_t attribute, void* value,
                                       std::uint32_t size) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("DwmGetWindowAttribute(" + Hex(hwnd) + "," + std::to_string(attribute) + ")");
  simdesk::CheckFunction(fn, simdesk::kDwmGetWindowAttributeOffset, "DwmGetWindowAttribute");
  constexpr std::int32_t kNotImplemented = static_cast<std::int32_t>(0x80004001u);  // E_NOTIMPL
  constexpr std::int32_t kInvalidHandle = static_cast<std::int32_t>(0x80070006u);   // E_HANDLE
  constexpr std::int32_t kInvalidArgument = static_cast<std::int32_t>(0x80070057u);
  if (simdesk::Fail("DwmGetWindowAttribute")) return kInvalidHandle;
  // Decided before the arguments and the window are looked at, so with this switch on even a valid
  // query gets E_NOTIMPL.
  if (sim().cloakingUnknown) return kNotImplemented;
  if (attribute != DWMWA_CLOAKED || !value || size != sizeof(std::uint32_t))
    return kInvalidArgument;
  const auto it = sim().windows.find(hwnd);
  if (it == sim().windows.end()) return kInvalidHandle;
  // DWM_CLOAKED_APP (1) for a window its program cloaked, as a test means.
  const std::uint32_t cloaked = it->second.cloaked ? 1u : 0u;
  // The value arrives as an untyped pointer, so its four bytes are copied; the size test above has
  // made sure that the caller gave exactly that many.
  std::memcpy(value, &cloaked, sizeof cloaked);
  return 0;
}

std::uint32_t CallGetProcessImageFileNameW(FarProc fn, Handle process, char16_t* buffer,
                                           std::uint32_t capacity) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("GetProcessImageFileNameW(" + Hex(process) + "," + std::to_string(capacity) + ")");
  simdesk::CheckFunction(fn, simdesk::kImageFileNameOffset, "GetProcessImageFileNameW");
  const auto& p = simdesk::ProcessOf(process);
  if (simdesk::Fail("GetProcessImageFileNameW", simdesk::kErrorAccessDenied)) return 0;
  if (p.deviceImagePath.empty()) {
    sim().lastError = simdesk::kErrorAccessDenied;
    return 0;
  }
  // Unlike GetModuleFileNameExW, this one fails instead of truncating. A path of 30 units needs a
  // capacity of 31, the NUL included, so CopyOut below never cuts it.
  if (p.deviceImagePath.size() + 1 > capacity) {
    sim().lastError = simdesk::kErrorInsufficientBuffer;
    return 0;
  }
  return simdesk::CopyOut(p.deviceImagePath, buffer, capacity);
}

// ---- drives and the file system ----

std::uint32_t GetSystemDirectoryW(char16_t* buffer, std::uint32_t size) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("GetSystemDirectoryW(" + std::to_string(size) + ")");
  if (simdesk::Fail("GetSystemDirectoryW", simdesk::kErrorAccessDenied)) return 0;
  // This failure returns 0 without touching lastError, whereas the injected one above passes an
  // error code.
  if (sim().systemDirectoryFails) return 0;
  const std::u16string& dir = sim().systemDirectory;
  // Too small a buffer returns the size needed with the NUL, success the length without it. For
  // "C:\Windows\system32", 19 units, a size of 19 returns 20 and a size of 20 returns 19; the
  // caller has succeeded if the result is nonzero and below size.
  if (!buffer || size < dir.size() + 1) return static_cast<std::uint32_t>(dir.size() + 1);
  return simdesk::CopyOut(dir, buffer, size);
}

std::uint32_t GetLogicalDrives() {
  const simdesk::SeamCall seam(__func__);
  sim().Record("GetLogicalDrives()");
  if (simdesk::Fail("GetLogicalDrives", simdesk::kErrorAccessDenied)) return 0;
  return sim().logicalDrives;
}

std::uint32_t QueryDosDeviceW(const char16_t* deviceName, char16_t* buffer,
                              std::uint32_t capacity) {
  const simdesk::SeamCall seam(__func__);
  const std::u16string name = Text(deviceName);
  sim().Record("QueryDosDeviceW(" + Narrow(name) + ")");
  if (simdesk::Fail("QueryDosDeviceW", ERROR_FILE_NOT_FOUND)) return 0;
  for (const auto& [drive, targets] : sim().dosDevices) {
    if (!simdesk::SameName(drive, name)) continue;
    // The targets, each ending in a NUL, and one more NUL after the last.
    std::u16string list = targets;
    // Both NULs count towards the size: the single target "\Device\HarddiskVolume3" has 23 units,
    // so it needs a capacity of 25 and 25 is returned. A smaller buffer gets nothing, not a part
    // of the list.
    list.push_back(u'\0');
    list.push_back(u'\0');
    if (!buffer || list.size() > capacity) {
      sim().lastError = simdesk::kErrorInsufficientBuffer;
      return 0;
    }
    std::memcpy(buffer, list.data(), list.size() * sizeof(char16_t));
    return static_cast<std::uint32_t>(list.size());
  }
  sim().lastError = ERROR_FILE_NOT_FOUND;
  return 0;
}

std::uint32_t SetErrorMode(std::uint32_t mode) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("SetErrorMode(" + Hex(mode) + ")");
  // The old mode is returned so that the caller can restore it. This call does not ask Fail and so
  // cannot be made to fail.
  const std::uint32_t old = sim().errorMode;
  sim().errorMode = mode;
  return old;
}

bool GetDiskFreeSpaceExW(const char16_t* root, std::uint64_t* freeToCaller, std::uint64_t* total,
                         std::uint64_t* totalFree) {
  const simdesk::SeamCall seam(__func__);
  const std::u16string r = Text(root);
  sim().Record("GetDiskFreeSpaceExW(" + Narrow(r) + ",mode=" + Hex(sim().errorMode) + ")");
  if (simdesk::Fail("GetDiskFreeSpaceExW", simdesk::kErrorNotReady)) return false;
  // Only the form "D:\" is accepted; anything else leaves letter at NUL and ends as a path not
  // found.
  const bool driveRoot = r.size() == 3 && r[1] == u':' && r[2] == u'\\';
  const char16_t letter = driveRoot ? simdesk::Fold(r[0]) : u'\0';
  // The range test must come first, as it keeps the shift within 0 to 25. Bit 0 is A, so 'D' tests
  // bit 3, value 8.
  const bool exists = letter >= u'A' && letter <= u'Z' &&
                      (sim().logicalDrives & (std::uint32_t{1} << (letter - u'A'))) != 0;
  if (!exists) {
    sim().lastError = ERROR_PATH_NOT_FOUND;
    return false;
  }
  // The drive exists but has no medium ready. Windows would show an error box here unless
  // SEM_FAILCRITICALERRORS is set, so the counter shows a test whether the caller set the mode
  // first. The letter is already upper case, and readyDrives must hold upper-case letters too.
  if (!sim().readyDrives.count(letter)) {
    if ((sim().errorMode & SEM_FAILCRITICALERRORS) == 0) ++sim().criticalErrorDialogs;
    sim().lastError = simdesk::kErrorNotReady;
    return false;
  }
  // The sizes are fixed, 1 GiB free of 4 GiB, and each output may be null.
  if (freeToCaller) *freeToCaller = std::uint64_t{1} << 30;
  if (total) *total = std::uint64_t{1} << 32;
  if (totalFree) *totalFree = std::uint64_t{1} << 30;
  return true;
}

Handle FindFirstFileW(const char16_t* path, FindData* data) {
  const simdesk::SeamCall seam(__func__);
  const std::u16string p = Text(path);
  sim().Record("FindFirstFileW(" + Narrow(p) + ")");
  if (simdesk::Fail("FindFirstFileW", simdesk::kErrorAccessDenied)) return kInvalidHandle;
  const simdesk::File* found = nullptr;
  // Wildcards count only in the last component; one further up makes Resolve call the path
  // invalid.
  const std::u16string last = simdesk::NameOf(p);
  if (simdesk::HasWildcard(last)) {
    // A pattern in the last component: the first visible entry that matches.
    const std::u16string folder = simdesk::ParentOf(p);
    const simdesk::Lookup dir = simdesk::Resolve(folder);
    if (!dir.valid) {
      sim().lastError = ERROR_INVALID_NAME;
      return kInvalidHandle;
    }
    // Entries are compared with the folder's stored path, so a folder given by its 8.3 alias works
    // too. An empty string stands for a folder that was not found, and the loop then skips every
    // entry.
    const std::u16string stored = dir.root ? folder : (dir.file ? dir.file->path : u"");
    for (const simdesk::File& f : sim().files) {
      if (stored.empty() || !simdesk::SameName(simdesk::ParentOf(f.path), stored)) continue;
      // A hidden entry is passed over in a pattern search, but asking for it by its exact name
      // below is refused with access denied.
      if (f.hiddenFromSearch) continue;
      // The alias can make an entry match, but the name handed back further down is the stored
      // long one.
      if (simdesk::Glob(last.c_str(), simdesk::NameOf(f.path).c_str()) ||
          (!f.shortName.empty() && simdesk::Glob(last.c_str(), f.shortName.c_str()))) {
        found = &f;
        break;
      }
    }
    if (!found) {
      sim().lastError = ERROR_FILE_NOT_FOUND;
      return kInvalidHandle;
    }
  } else {
    const simdesk::Lookup r = simdesk::Resolve(p);
    if (!r.file) {
      // A root is no entry of any folder.
      simdesk::SetNotFound(r);
      if (r.root) sim().lastError = ERROR_FILE_NOT_FOUND;
      return kInvalidHandle;
    }
    if (r.file->hiddenFromSearch) {
      sim().lastError = simdesk::kErrorAccessDenied;
      return kInvalidHandle;
    }
    found = r.file;
  }
  if (data) {
    *data = FindData{};
    data->dwFileAttributes = simdesk::Attributes(*found);
    const std::u16string name = simdesk::NameOf(found->path);
    // Holds at most 259 units of the name and a NUL; a longer name is cut.
    simdesk::CopyOut(name, data->cFileName, 260);
  }
  // The handle is made last, so no failing path leaves one open.
  return simdesk::NewHandle();
}

bool FindClose(Handle find) {
  const simdesk::SeamCall seam(__func__);
  sim().Record("FindClose(" + Hex(find) + ")");
  const bool fails = simdesk::Fail("FindClose", 6);  // ERROR_INVALID_HANDLE
  // As in FreeLibrary, the handle is closed even when the failure is injected. A second close
  // finds nothing to erase and returns false.
  return sim().openHandles.erase(find) == 1 && !fails;
}

std::uint32_t GetFullPathNameW(const char16_t* path, std::uint32_t capacity, char16_t* buffer) {
  const simdesk::SeamCall seam(__func__);
  const std::u16string p = Text(path);
  sim().Record("GetFullPathNameW(" + Narrow(p) + "," + std::to_string(capacity) + ")");
  if (simdesk::Fail("GetFullPathNameW", ERROR_INVALID_NAME)) return 0;
  if (sim().fullPathFails || p.empty()) {
    sim().lastError = ERROR_INVALID_NAME;
    return 0;
  }
  const std::u16string full = simdesk::Absolute(p);
  // Same size rule as GetSystemDirectoryW. With the current directory "D:\work", "a\..\b" becomes
  // "D:\work\b": 10 is returned if it does not fit, 9 if it does. The path need not exist.
  if (!buffer || capacity < full.size() + 1) return static_cast<std::uint32_t>(full.size() + 1);
  return simdesk::CopyOut(full, buffer, capacity);
}

std::uint32_t GetFileAttributesW(const char16_t* path) {
  const simdesk::SeamCall seam(__func__);
  const std::u16string p = Text(path);
  sim().Record("GetFileAttributesW(" + Narrow(p) + ")");
  if (simdesk::Fail("GetFileAttributesW", simdesk::kErrorAccessDenied))
    return INVALID_FILE_ATTRIBUTES;
  const simdesk::Lookup r = simdesk::Resolve(p);
  // A root has no File entry, so it must be answered before the null test, which would report it
  // as missing.
  if (r.root) return FILE_ATTRIBUTE_DIRECTORY;
  if (!r.file) {
    simdesk::SetNotFound(r);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (r.file->attributesError != 0) {
    sim().lastError = r.file->attributesError;
    return INVALID_FILE_ATTRIBUTES;
  }
  return simdesk::Attributes(*r.file);
}

Handle CreateFileW(const char16_t* path, std::uint32_t access, std::uint32_t share,
                   std::uint32_t disposition, std::uint32_t flags) {
  const simdesk::SeamCall seam(__func__);
  const std::u16string p = Text(path);
  sim().Record("CreateFileW(" + Narrow(p) + "," + Hex(access) + "," + Hex(share) + "," +
               std::to_string(disposition) + "," + Hex(flags) + ")");
  if (simdesk::Fail("CreateFileW", simdesk::kErrorAccessDenied)) return kInvalidHandle;
  // Kelvaris only ever opens what exists; anything else would write to disk.
  if (disposition != OPEN_EXISTING) {
    sim().lastError = simdesk::kErrorInvalidParameter;
    return kInvalidHandle;
  }
  simdesk::Lookup r = simdesk::Resolve(p);
  // Follows a chain of links until it reaches an entry that is none, or a root. hops is the number
  // already followed: 31 links in a row still open, a 32nd fails, and so a loop of links ends too.
  for (int hops = 0; r.file && !r.file->linkTarget.empty(); ++hops) {
    // The link's own error is tested before its target is looked up, so a link can refuse to open
    // although its target would.
    if (r.file->openError != 0) {
      sim().lastError = r.file->openError;
      return kInvalidHandle;
    }
    if (hops == 31) {
      sim().lastError = 1921;  // ERROR_CANT_RESOLVE_FILENAME
      return kInvalidHandle;
    }
    // The target goes to Resolve as it stands, without Absolute, so it must be stored as an
    // absolute path. A dangling link gives a file not found, whichever part of the target is
    // missing.
    r = simdesk::Resolve(r.file->linkTarget);
    if (!r.file && !r.root) {
      sim().lastError = ERROR_FILE_NOT_FOUND;
      return kInvalidHandle;
    }
  }
  if (!r.file && !r.root) {
    simdesk::SetNotFound(r);
    return kInvalidHandle;
  }
  // The root test comes first because r.file is null for a root.
  const bool directory = r.root || r.file->directory;
  // As on Windows, a directory opens only with FILE_FLAG_BACKUP_SEMANTICS. This is tested before
  // the entry's own openError, so without the flag access denied wins.
  if (directory && (flags & FILE_FLAG_BACKUP_SEMANTICS) == 0) {
    sim().lastError = simdesk::kErrorAccessDenied;
    return kInvalidHandle;
  }
  if (r.file && r.file->openError != 0) {
    sim().lastError = r.file->openError;
    return kInvalidHandle;
  }
  // The access and share values are recorded but not checked, and the handle keeps no tie to the
  // file it was opened for.
  return simdesk::NewHandle();
}

}  // namespace os
