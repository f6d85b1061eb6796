/*
 * Both functions fold only A to Z to lower case, so matches and ids do not depend on the locale.
 */
#include "ProgramNames.h"

namespace check {

namespace {

wchar_t Lower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

}  // namespace

bool PackagedStub(const std::wstring& file, unsigned major, unsigned build) {
  std::wstring f;
  for (wchar_t c : file) f += Lower(c);
  if (major < 10) return false;
  if (f == L"calc.exe") return true;
  return build >= 22000 && (f == L"notepad.exe" || f == L"mspaint.exe");
}

std::wstring ProgramId(const std::wstring& path) {
  // Without a separator, npos + 1 wraps to 0 and keeps the whole path.
  std::wstring file = path.substr(path.find_last_of(L"\\/") + 1);
  // Only the last extension goes: Foo.Bar.exe gives program-foo.bar.
  std::wstring id = L"program-" + file.substr(0, file.rfind(L'.'));
  for (wchar_t& ch : id) ch = Lower(ch);
  return id;
}

}  // namespace check
