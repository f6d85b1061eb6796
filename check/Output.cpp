#include "Output.h"

#include <windows.h>

#include "Handles.h"

namespace check {

namespace {

// Opened for its identity only: a folder too, and a file in use.
Owned OpenToLook(const std::wstring& path, DWORD access) {
  return Owned(CreateFileW(path.c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool IdentityOfHandle(HANDLE h, FileId& id, bool* folder = nullptr) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  if (folder) *folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
}

// A name no other run uses at once: beside the named file, with the process id.
std::wstring TemporaryBeside(const std::wstring& path) {
  return path + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
}

std::wstring Error(DWORD e) {
  return L"error " + std::to_wstring(e);
}

}  // namespace

bool IdentityOf(const std::wstring& path, FileId& id) {
  Owned h = OpenToLook(path, FILE_READ_ATTRIBUTES);
  return h && IdentityOfHandle(h.Get(), id);
}

Target Inspect(const std::wstring& path, unsigned long& error) {
  Target t;
  error = 0;
  size_t slash = path.find_last_of(L"\\/");
  t.name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (Owned h = OpenToLook(path, FILE_READ_ATTRIBUTES)) {
    t.exists = true;
    if (!IdentityOfHandle(h.Get(), t.id, &t.folder)) t.readable = false;
    if (t.folder || !t.readable) return t;
    Owned r(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    char head[256];
    DWORD got = 0;
    if (!r || !ReadFile(r.Get(), head, sizeof head, &got, nullptr)) {
      t.readable = false;
      return t;
    }
    t.head.assign(head, got);
    return t;
  }
  DWORD e = GetLastError();
  if (e != ERROR_FILE_NOT_FOUND) {
    error = e;  // no such folder, no access: nothing to tell by
    return t;
  }
  if (!IdentityOf(FolderOf(path), t.parent)) error = GetLastError();
  return t;
}

unsigned long CanCreateBeside(const NamedFile& f) {
  std::wstring temp = TemporaryBeside(f.path);
  Owned h(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return h ? 0 : GetLastError();
}

std::wstring Prepare(std::vector<NamedFile>& files, const std::wstring& kelvarisExe) {
  for (NamedFile& f : files) {
    unsigned long error = 0;
    f.before = Inspect(f.path, error);
    if (error) return L"cannot write " + f.path + L" (" + Error(error) + L")";
  }
  wchar_t self[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  FileId kelvaris, check;
  bool kelvarisKnown = IdentityOf(kelvarisExe, kelvaris);
  bool checkKnown = n && n < MAX_PATH * 4 && IdentityOf(std::wstring(self, n), check);
  for (size_t i = 0; i < files.size(); ++i) {
    const Target* other = files.size() == 2 ? &files[1 - i].before : nullptr;
    Refusal r = Refuse(files[i].before, kelvarisKnown ? &kelvaris : nullptr,
                       checkKnown ? &check : nullptr, other);
    if (r != Refusal::None) return Explain(r, files[i].option, files[i].path);
    if (!files[i].before.exists)
      if (unsigned long e = CanCreateBeside(files[i]))
        return L"cannot write " + files[i].path + L" (" + Error(e) + L")";
  }
  return L"";
}

std::wstring WriteWhole(const NamedFile& f, const std::string& bytes) {
  std::wstring temp = TemporaryBeside(f.path);
  {
    Owned h(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr));
    if (!h)
      return L"the temporary file " + temp + L" could not be made (" + Error(GetLastError()) + L")";
    DWORD written = 0;
    BOOL ok = WriteFile(h.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    DWORD e = GetLastError();
    if (ok) ok = FlushFileBuffers(h.Get());
    if (!ok || written != bytes.size()) {
      h.Reset();
      DeleteFileW(temp.c_str());
      return L"writing failed (" + Error(ok ? ERROR_WRITE_FAULT : e) + L")";
    }
  }
  // What is there now must be what was there before the run: a file made
  // meanwhile, or one that is no longer the check's report, stays.
  unsigned long error = 0;
  Target now = Inspect(f.path, error);
  std::wstring why;
  if (now.exists != f.before.exists)
    why = L"a file appeared there during the run: it is left as it is";
  else if (now.exists && (!(now.id == f.before.id) || !WrittenByCheck(now.head)))
    why = L"the file there changed during the run: it is left as it is";
  else if (!MoveFileExW(temp.c_str(), f.path.c_str(),
                        (now.exists ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH))
    why = L"the temporary file could not be renamed to it (" + Error(GetLastError()) + L")";
  if (!why.empty()) DeleteFileW(temp.c_str());
  return why;
}

}  // namespace check
