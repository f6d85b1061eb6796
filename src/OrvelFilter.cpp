// The target-window filter: is a window an ordinary application window that
// may be moved? Each step is one platform query or comparison, so the costly
// identity (which opens the window's process) is reached only at the end, and
// by the controller only for the one row of the exclusion table that needs it.
#include <cstdint>
#include <string>
#include <string_view>

#include "Constants.h"
#include "Orvel.h"
#include "Wrap32.h"
#include "os.h"

namespace {

// The file-name part of an image path (after its last backslash, or the whole
// path), with only the ASCII letters upper-cased.
std::u16string UpperFileName(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'\\');
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  for (char16_t& c : name) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
  }
  return name;
}

// A row matches when all the fields it gives are equal; the order of the
// comparisons does not change the answer. `imagePath` is asked only for a row
// that names an image and whose title and class name match, since reading
// the image opens the window's process.
template <typename ImagePath>
bool Excluded(const std::u16string& title, const std::u16string& className, ImagePath imagePath) {
  for (const kelvaris::ExclusionRow& row : kelvaris::kExclusionTable) {
    if (className != row.ClassName || (!row.AnyTitle && title != row.Title)) continue;
    // The Start button's title and class are common; only the shell's
    // process makes it the shell's.
    if (!row.ImageFileName.empty() && UpperFileName(imagePath()) != row.ImageFileName) continue;
    return true;
  }
  return false;
}

// The candidate test, and where it ended; `title` the title it read.
TargetTests CandidateTests(os::Hwnd window, std::u16string& title) {
  // The title is read before the handle is looked at.
  constexpr std::int32_t kCapacity = 260;
  char16_t buffer[kCapacity + 1] = {};
  if (os::GetWindowTextW(window, buffer, kCapacity) > 0) title = CutAtNul(buffer);

  if (window == 0) return TargetTests::Unasked;
  if (title == kelvaris::kDesktopTitle) return TargetTests::Unasked;
  if (!os::IsWindowVisible(window)) return TargetTests::Hidden;
  if (os::GetWindowTextLengthW(window) <= 0) return TargetTests::Visible;
  if (os::IsIconic(window)) return TargetTests::Visible;
  return TargetTests::Passed;
}

}  // namespace

bool IsCandidateWindow(os::Hwnd window) {
  std::u16string title;
  return CandidateTests(window, title) == TargetTests::Passed;
}

TargetTests PassesTargetTests(os::Hwnd window, TargetFacts* facts) {
  std::u16string title;
  const TargetTests candidate = CandidateTests(window, title);
  if (candidate != TargetTests::Passed) return candidate;
  if (!os::IsWindowEnabled(window)) return TargetTests::Visible;
  os::Rect rect;
  if (!GetWindowRectValid(window, rect)) return TargetTests::Visible;
  if (rect.Left > kelvaris::kPositionLimit) return TargetTests::Visible;
  if (rect.Top > kelvaris::kPositionLimit) return TargetTests::Visible;
  if (rect.Left < -kelvaris::kPositionLimit) return TargetTests::Visible;
  if (rect.Top < -kelvaris::kPositionLimit) return TargetTests::Visible;
  // At least one caption button; the metrics follow the current DPI and theme.
  // A rectangle wider than the 32-bit range wraps negative and fails here.
  if (Sub(rect.Bottom, rect.Top) < os::GetSystemMetrics(os::SM_CYSIZE)) return TargetTests::Visible;
  if (Sub(rect.Right, rect.Left) < os::GetSystemMetrics(os::SM_CXSIZE)) return TargetTests::Visible;
  if (facts) *facts = {std::move(title), rect};
  return TargetTests::Passed;
}

bool IsTargetWindow(os::Hwnd window, std::u16string& imagePath, std::u16string& title,
                    std::u16string& className) {
  if (PassesTargetTests(window) != TargetTests::Passed) return false;
  const WindowIdentity identity = GetWindowIdentity(window);
  imagePath = identity.ImagePath;
  title = identity.Title;
  className = identity.ClassName;
  return !Excluded(identity.Title, identity.ClassName,
                   [&identity]() -> const std::u16string& { return identity.ImagePath; });
}

bool IsExcludedWindow(os::Hwnd window, const TargetFacts& facts) {
  // The identity's guard (visible, a title) and its title were asked by the
  // tests it passed at this event: only the class name is new.
  WindowIdentity names;
  names.Title = CutAtNulTrimRight(facts.Title);
  constexpr std::int32_t kCapacity = 260;
  char16_t buffer[kCapacity + 1] = {};
  if (os::GetClassNameW(window, buffer, kCapacity) > 0)
    names.ClassName = CutAtNulTrimRight(CutAtNul(buffer));
  bool asked = false;
  std::u16string imagePath;
  return Excluded(names.Title, names.ClassName, [&]() -> const std::u16string& {
    if (!asked) imagePath = GetIdentityImagePath(window);
    asked = true;
    return imagePath;
  });
}
