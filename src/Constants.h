// The program's fixed texts and limits. Texts are UTF-16 and used as they stand.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvaris {

// Names the running instance within a desktop session (no kernel namespace).
inline constexpr const char16_t* kMutexName = u"Kelvaris/Orvel Project";
// Application title: the hidden application window's caption and the hint.
inline constexpr const char16_t* kTitle = u"Kelvaris";
// Appended to the hint while relocation is paused.
inline constexpr const char16_t* kPausedSuffix = u" - \u505C\u6B62";  // " - 停止"
inline constexpr const char16_t* kStopCaption = u"\u505C\u6B62";      // "停止"
inline constexpr const char16_t* kCloseCaption = u"\u7D42\u4E86";     // "終了"

// The desktop's own window is never a candidate.
inline constexpr std::u16string_view kDesktopTitle = u"Program Manager";
// A window's top-left corner must lie within these on both axes.
inline constexpr std::int32_t kPositionLimit = 9999;

}  // namespace kelvaris
