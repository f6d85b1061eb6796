// Texts at the Win32 boundary: the seam's UTF-16 strings are Windows' own.
#pragma once

#include "os.h"

#include <windows.h>

namespace win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows texts are UTF-16");

inline const wchar_t* W(const char16_t* s) {
  return reinterpret_cast<const wchar_t*>(s);
}
inline wchar_t* W(char16_t* s) {
  return reinterpret_cast<wchar_t*>(s);
}

}  // namespace win32
