// The Win32 binding of the seam: processes, libraries, drives and the file
// system.
#include "Win32Text.h"  // os.h, then windows.h

#include <cstddef>

namespace {

using win32::W;

// The seam carries handles as integers and the cast keeps their bits, so ownership and validity
// pass through unchanged.
HANDLE H(os::Handle h) {
  return reinterpret_cast<HANDLE>(h);
}
// A null HANDLE becomes 0 and INVALID_HANDLE_VALUE, which has all bits set, becomes
// os::kInvalidHandle, so callers can test for either without windows.h.
os::Handle O(HANDLE h) {
  return reinterpret_cast<os::Handle>(h);
}
HMODULE M(os::Hmodule m) {
  return reinterpret_cast<HMODULE>(m);
}

// The psapi functions, bound at run time, in their declared calling convention.
using GetModuleFileNameExWFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);
using GetProcessImageFileNameWFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD);

void CopyFindData(const WIN32_FIND_DATAW& from, os::FindData* to) {
  to->dwFileAttributes = from.dwFileAttributes;
  // Both arrays hold two-byte units, so equal byte sizes mean equal lengths; the loop below takes
  // its bound from the source and relies on this to stay inside the destination.
  static_assert(sizeof(to->cFileName) == sizeof(from.cFileName), "MAX_PATH names");
  for (std::size_t i = 0; i < std::size(from.cFileName); ++i)
    to->cFileName[i] = static_cast<char16_t>(from.cFileName[i]);
}

}  // namespace

namespace os {

// ---- processes and libraries ----

Handle OpenProcess(std::uint32_t desiredAccess, bool inheritHandle, std::uint32_t processId) {
  // Failure comes back as 0 here, not as kInvalidHandle.
  return O(::OpenProcess(desiredAccess, inheritHandle ? TRUE : FALSE, processId));
}

Hmodule LoadLibraryW(const char16_t* path) {
  return reinterpret_cast<Hmodule>(::LoadLibraryW(W(path)));
}

Hmodule GetModuleHandleW(const char16_t* name) {
  return reinterpret_cast<Hmodule>(::GetModuleHandleW(W(name)));
}

FarProc GetProcAddress(Hmodule module, const char* name) {
  return reinterpret_cast<FarProc>(::GetProcAddress(M(module), name));
}

bool FreeLibrary(Hmodule module) {
  return ::FreeLibrary(M(module)) != FALSE;
}

std::uint32_t CallGetModuleFileNameExW(FarProc fn, Handle process, Hmodule module, char16_t* buffer,
                                       std::uint32_t capacity) {
  // 0 is also what the API returns on failure, so a missing export looks to the caller like an
  // ordinary failed call, with the buffer untouched.
  if (fn == 0) return 0;
  const auto call = reinterpret_cast<GetModuleFileNameExWFn>(fn);
  return call(H(process), M(module), W(buffer), capacity);
}

std::uint32_t CallGetProcessImageFileNameW(FarProc fn, Handle process, char16_t* buffer,
                                           std::uint32_t capacity) {
  if (fn == 0) return 0;
  // The cast must name the exact signature and WINAPI, because on 32-bit x86 a wrong calling
  // convention would unbalance the stack.
  const auto call = reinterpret_cast<GetProcessImageFileNameWFn>(fn);
  return call(H(process), W(buffer), capacity);
}

// ---- drives and the file system ----

std::uint32_t GetSystemDirectoryW(char16_t* buffer, std::uint32_t size) {
  return ::GetSystemDirectoryW(W(buffer), size);
}

// Bit 0 stands for A:, bit 1 for B: and so on, so 0x5 means A: and C: exist; 0 reports failure.
std::uint32_t GetLogicalDrives() {
  return ::GetLogicalDrives();
}

std::uint32_t QueryDosDeviceW(const char16_t* deviceName, char16_t* buffer,
                              std::uint32_t capacity) {
  return ::QueryDosDeviceW(W(deviceName), W(buffer), capacity);
}

// Returns the previous mode, which a caller needs to restore it afterwards; the setting applies to
// the whole process.
std::uint32_t SetErrorMode(std::uint32_t mode) {
  return ::SetErrorMode(mode);
}

bool GetDiskFreeSpaceExW(const char16_t* root, std::uint64_t* freeToCaller, std::uint64_t* total,
                         std::uint64_t* totalFree) {
  // These start at zero, so when the call fails without writing them, the caller's outputs become
  // 0 rather than staying as they were.
  ULARGE_INTEGER a{}, b{}, c{};
  // Each output is optional: a null pointer is passed on as null and skipped again when the
  // results are copied.
  const BOOL ok = ::GetDiskFreeSpaceExW(W(root), freeToCaller ? &a : nullptr, total ? &b : nullptr,
                                        totalFree ? &c : nullptr);
  if (freeToCaller) *freeToCaller = a.QuadPart;
  if (total) *total = b.QuadPart;
  if (totalFree) *totalFree = c.QuadPart;
  return ok != FALSE;
}

Handle FindFirstFileW(const char16_t* path, FindData* data) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW(W(path), &found);
  // On failure `data` keeps its old contents. A null `data` still yields a search handle, which
  // must be closed with FindClose, not CloseHandle.
  if (find != INVALID_HANDLE_VALUE && data) CopyFindData(found, data);
  return O(find);
}

bool FindClose(Handle find) {
  return ::FindClose(H(find)) != FALSE;
}

// On success the result excludes the terminator; when the buffer is too small it is the size
// needed including it. A four-character result gives 4 with capacity 5, but 5 with capacity 4.
std::uint32_t GetFullPathNameW(const char16_t* path, std::uint32_t capacity, char16_t* buffer) {
  return ::GetFullPathNameW(W(path), capacity, W(buffer), nullptr);
}

// INVALID_FILE_ATTRIBUTES has every bit set, so compare against it before testing a single bit
// such as FILE_ATTRIBUTE_DIRECTORY.
std::uint32_t GetFileAttributesW(const char16_t* path) {
  return ::GetFileAttributesW(W(path));
}

Handle CreateFileW(const char16_t* path, std::uint32_t access, std::uint32_t share,
                   std::uint32_t disposition, std::uint32_t flags) {
  // Null security attributes make the handle non-inheritable. Failure is kInvalidHandle, unlike
  // OpenProcess above.
  return O(::CreateFileW(W(path), access, share, nullptr, disposition, flags, nullptr));
}

}  // namespace os
