// Window identity: a window's title, its class name and the path of its
// process's executable, in drive-letter form and in the letter case stored on
// disk; with the small path and drive operations that it needs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Orvel.h"
#include "os.h"

namespace {

// Capacity handed to the calls that return a text. The buffers hold one unit
// more and start zeroed, so their text always ends at a NUL inside them.
constexpr std::uint32_t kTextCapacity = 260;
constexpr std::size_t kTextBufferSize = kTextCapacity + 1;

// The process-status library, loaded from the system directory only: loaded
// by a bare name, a Psapi.dll planted beside our executable would run in us.
constexpr const char16_t* kProcessStatusLibrary = u"Psapi.dll";

// Owns one handle and releases it with `Close` at the end of its scope;
// `kNone` is the value that stands for no handle. Not copyable, so nothing is
// released twice.
template <bool (*Close)(std::uintptr_t), std::uintptr_t kNone = 0>
class Owned {
 public:
  Owned() = default;
  explicit Owned(std::uintptr_t value) : value_(value) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (value_ != kNone) Close(value_);
  }
  void Reset(std::uintptr_t value) {
    if (value_ != kNone) Close(value_);
    value_ = value;
  }
  std::uintptr_t Get() const { return value_; }
  explicit operator bool() const { return value_ != kNone; }

 private:
  std::uintptr_t value_ = kNone;
};

using ProcessHandle = Owned<os::CloseHandle>;
using Library = Owned<os::FreeLibrary>;
using FindHandle = Owned<os::FindClose, os::kInvalidHandle>;
using FileHandle = Owned<os::CloseHandle, os::kInvalidHandle>;

// A zero-filled buffer of `size` units, released at the end of its scope.
std::unique_ptr<char16_t[]> ZeroedBuffer(std::size_t size) {
  return std::make_unique<char16_t[]>(size);  // value-initialized: all zero
}

// The text of a buffer up to its first NUL, never reading past `size` units.
std::u16string TextOf(const char16_t* buffer, std::size_t size) {
  std::size_t n = 0;
  while (n < size && buffer[n] != u'\0') ++n;
  return std::u16string(buffer, n);
}

// The first query's library and function, kept for the program's life.
KeptFunction g_moduleFileName;

// Turns a device-form path (\Device\HarddiskVolume1\...) into the drive-letter
// form of the first drive, A to Z, whose device name it begins with. The
// backslash belongs to the prefix, so HarddiskVolume1 never claims a path on
// HarddiskVolume10. A path on a volume without a letter stays as it is.
void ConvertDeviceToDrive(std::u16string& path) {
  const std::uint32_t drives = os::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if ((drives & (std::uint32_t{1} << i)) == 0) continue;
    const char16_t drive[3] = {static_cast<char16_t>(u'A' + i), u':', u'\0'};
    const auto device = ZeroedBuffer(kTextBufferSize);
    if (os::QueryDosDeviceW(drive, device.get(), kTextCapacity) == 0) continue;
    // Only the first target counts; an empty one names no device.
    const std::u16string name = TextOf(device.get(), kTextBufferSize);
    if (name.empty()) continue;
    if (path.size() > name.size() && path.compare(0, name.size(), name) == 0 &&
        path[name.size()] == u'\\') {
      path.replace(0, name.size(), drive, 2);
      return;
    }
  }
}

// Restores the process error mode at the end of its scope.
class ErrorModeScope {
 public:
  explicit ErrorModeScope(std::uint32_t mode) : old_(os::SetErrorMode(mode)) {}
  ErrorModeScope(const ErrorModeScope&) = delete;
  ErrorModeScope& operator=(const ErrorModeScope&) = delete;
  ~ErrorModeScope() { os::SetErrorMode(old_); }

 private:
  std::uint32_t old_;
};

// A directory search finds `path` as an entry that is no directory: the
// answer for a file whose attributes are locked away (e.g. the page file).
bool FoundAsFileEntry(const std::u16string& path) {
  os::FindData data;
  const FindHandle find(os::FindFirstFileW(path.c_str(), &data));
  if (!find) return false;
  return (data.dwFileAttributes & os::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A link (or other reparse point) counts as an existing file when its target
// opens for reading, or is merely in use. A dangling link fails to open, and
// so does a link to a directory (no backup semantics asked for).
bool LinkTargetOpens(const std::u16string& path) {
  const FileHandle file(os::CreateFileW(
      path.c_str(), os::GENERIC_READ,
      os::FILE_SHARE_READ | os::FILE_SHARE_WRITE | os::FILE_SHARE_DELETE, os::OPEN_EXISTING, 0));
  if (file) return true;
  return os::GetLastError() == os::ERROR_SHARING_VIOLATION;
}

// The absolute form of `path` as the system gives it; empty on failure.
std::u16string FullPathName(const std::u16string& path) {
  std::uint32_t needed = os::GetFullPathNameW(path.c_str(), 0, nullptr);
  // The current directory may change between the two calls; try again then.
  for (int attempt = 0; needed != 0 && attempt < 3; ++attempt) {
    std::vector<char16_t> buffer(needed + 1, u'\0');
    const std::uint32_t written = os::GetFullPathNameW(path.c_str(), needed, buffer.data());
    if (written == 0) return {};
    if (written < needed) return TextOf(buffer.data(), buffer.size());
    needed = written;
  }
  return {};
}

}  // namespace

WindowIdentity GetWindowIdentity(os::Hwnd window) {
  WindowIdentity identity;
  if (GetWindowNames(window, identity)) identity.ImagePath = GetIdentityImagePath(window);
  return identity;
}

bool GetWindowNames(os::Hwnd window, WindowIdentity& identity) {
  if (window == 0 || !os::IsWindowVisible(window) || os::GetWindowTextLengthW(window) <= 0)
    return false;

  char16_t text[kTextBufferSize] = {};
  std::int32_t written = os::GetWindowTextW(window, text, kTextCapacity);
  if (written > 0) identity.Title = CutAtNulTrimRight(TextOf(text, kTextBufferSize));
  written = os::GetClassNameW(window, text, kTextCapacity);
  if (written > 0) identity.ClassName = CutAtNulTrimRight(TextOf(text, kTextBufferSize));
  return true;
}

std::u16string GetIdentityImagePath(os::Hwnd window) {
  const std::u16string path = GetProcessImagePath(window);
  return FileExistsOnReadyDrive(path) ? GetTrueCasePath(path) : path;
}

std::u16string GetProcessImagePath(os::Hwnd window) {
  std::u16string result;
  std::uint32_t processId = 0;
  if (os::GetWindowThreadProcessId(window, &processId) == 0) return result;

  // Declared in the reverse order of release: library, buffer, process.
  const ProcessHandle process(
      os::OpenProcess(os::PROCESS_QUERY_INFORMATION | os::PROCESS_VM_READ, false, processId));
  if (!process) return result;
  const auto buffer = ZeroedBuffer(kTextBufferSize);
  Library library;

  // The executable's own path; fails for a 64-bit process seen from 32 bits.
  const os::FarProc moduleFileName =
      KeptSystemFunction(g_moduleFileName, kProcessStatusLibrary, "GetModuleFileNameExW");
  if (moduleFileName != 0 && os::CallGetModuleFileNameExW(moduleFileName, process.Get(), 0,
                                                          buffer.get(), kTextCapacity) != 0) {
    result = TextOf(buffer.get(), kTextBufferSize);
    return result;
  }

  // The image file name works across bitness but comes in device form.
  const std::u16string directory = GetSystemDirectoryPath();
  if (directory.empty()) return result;
  library.Reset(os::LoadLibraryW((directory + kProcessStatusLibrary).c_str()));
  if (!library) return result;
  const os::FarProc imageFileName = os::GetProcAddress(library.Get(), "GetProcessImageFileNameW");
  if (imageFileName == 0) return result;
  os::CallGetProcessImageFileNameW(imageFileName, process.Get(), buffer.get(), kTextCapacity);
  result = TextOf(buffer.get(), kTextBufferSize);
  ConvertDeviceToDrive(result);
  return result;
}

std::u16string GetSystemDirectoryPath() {
  const std::uint32_t needed = os::GetSystemDirectoryW(nullptr, 0);
  if (needed == 0) return {};
  const auto buffer = ZeroedBuffer(needed);
  const std::uint32_t written = os::GetSystemDirectoryW(buffer.get(), needed);
  // A result that no longer fits would leave no directory in the buffer.
  if (written == 0 || written >= needed) return {};
  const std::u16string directory = TextOf(buffer.get(), needed);
  if (directory.empty()) return {};
  return directory + u"\\";
}

bool DriveIsReady(char16_t c) {
  if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
  // A UNC or device-form path: nothing to ask.
  if (c == u'\\') return true;
  if (c < u'A' || c > u'Z') return false;
  const char16_t root[4] = {c, u':', u'\\', u'\0'};
  std::uint64_t freeToCaller = 0;
  std::uint64_t total = 0;
  // A drive without a medium would otherwise put up the critical-error dialog.
  const ErrorModeScope errorMode(os::SEM_FAILCRITICALERRORS);
  return os::GetDiskFreeSpaceExW(root, &freeToCaller, &total, nullptr);
}

bool PathDriveIsReady(const std::u16string& path) {
  return !path.empty() && DriveIsReady(path[0]);
}

bool FileExistsOnReadyDrive(const std::u16string& path) {
  if (!PathDriveIsReady(path)) return false;
  const std::uint32_t attributes = os::GetFileAttributesW(path.c_str());
  if (attributes == os::INVALID_FILE_ATTRIBUTES) {
    const std::uint32_t error = os::GetLastError();
    // Not there, or not a name at all (a wildcard would make a search match
    // something else).
    if (error == os::ERROR_FILE_NOT_FOUND || error == os::ERROR_PATH_NOT_FOUND ||
        error == os::ERROR_INVALID_NAME)
      return false;
    return FoundAsFileEntry(path);
  }
  if ((attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  if ((attributes & os::FILE_ATTRIBUTE_REPARSE_POINT) != 0) return LinkTargetOpens(path);
  return true;
}

std::u16string GetTrueCasePath(const std::u16string& path) {
  std::u16string current = FullPathName(path);
  std::u16string result;
  // Up to the drive ("C:") or the server of a UNC path ("\\server").
  for (std::size_t slash = current.rfind(u'\\'); slash != std::u16string::npos && slash >= 2;
       slash = current.rfind(u'\\')) {
    os::FindData data;
    const FindHandle find(os::FindFirstFileW(current.c_str(), &data));
    // The search reports the stored name: its letter case, and the long name
    // for an 8.3 alias. What it cannot see stays as written.
    const std::u16string name =
        find ? TextOf(data.cFileName, std::size(data.cFileName)) : current.substr(slash + 1);
    result.insert(0, u"\\" + name);
    current.erase(slash);
  }
  return current + result;
}

std::u16string CutAtNul(const std::u16string& text) {
  return text.substr(0, text.find(u'\0'));
}

std::u16string CutAtNulTrimRight(const std::u16string& text) {
  std::u16string result = CutAtNul(text);
  while (!result.empty() && result.back() <= u' ') result.pop_back();
  return result;
}

os::FarProc KeptSystemFunction(KeptFunction& kept, const char16_t* library, const char* name) {
  if (kept.module == 0) {
    const std::u16string directory = GetSystemDirectoryPath();
    if (directory.empty()) return 0;
    kept.module = os::LoadLibraryW((directory + library).c_str());
    if (kept.module == 0) return 0;
    kept.function = os::GetProcAddress(kept.module, name);
  }
  return kept.function;
}

void UnloadKeptFunction(KeptFunction& kept) {
  if (kept.module != 0) os::FreeLibrary(kept.module);
  kept = {};
}

void UnloadProcessStatusLibrary() {
  UnloadKeptFunction(g_moduleFileName);
}
