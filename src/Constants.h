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

// Per-monitor scale (Windows 8.1 on), loaded from the system directory only.
inline constexpr const char16_t* kShellScalingLibrary = u"shcore.dll";
// Cloaking (Windows 8 on), loaded from the system directory only.
inline constexpr const char16_t* kDesktopWindowManagerLibrary = u"dwmapi.dll";

// Shell windows that are never moved: their own code places them. A row
// matches when its title and class name equal the window's exactly and, where
// the row gives one, the upper-cased file name of the process image equals
// ImageFileName (an empty ImageFileName is not compared); a row of AnyTitle
// compares no title. Tested in order.
struct ExclusionRow {
  std::u16string_view Title;
  std::u16string_view ClassName;
  std::u16string_view ImageFileName;
  bool AnyTitle;
};
inline constexpr ExclusionRow kExclusionTable[] = {
    // "表示スライダー コントロール": the view slider control
    {u"\u8868\u793A\u30B9\u30E9\u30A4\u30C0\u30FC\u0020\u30B3\u30F3\u30C8\u30ED\u30FC\u30EB",
     u"ViewControlClass", u"", false},
    // a drag image
    {u"Drag", u"SysDragImage", u"", false},
    // "スタート": the Start button, only when the shell's own process owns it
    {u"\u30B9\u30BF\u30FC\u30C8", u"Button", u"EXPLORER.EXE", false},
    // "スタート メニュー": the Start menu
    {u"\u30B9\u30BF\u30FC\u30C8\u0020\u30E1\u30CB\u30E5\u30FC", u"DV2ControlHost", u"", false},
    // the tooltip of the network list
    {u"View Available Networks (Tooltip)", u"VANUITooltip", u"", false},
    // "ジャンプ リスト": a jump list
    {u"\u30B8\u30E3\u30F3\u30D7\u0020\u30EA\u30B9\u30C8", u"DV2ControlHost", u"", false},
    // the ghost the system puts where a window of a program that stopped
    // answering is: the program's window takes its place when it answers, so
    // a moved ghost would move the program's window. Its title is the
    // window's own with a suffix; a program's own window of this class is
    // left alone as well.
    {u"", u"Ghost", u"", true},
    // The shell's own surfaces, windows of its host processes that are
    // cloaked while hidden and uncloaked when the person opens them: Start,
    // search, the notification centre and flyouts, the touch keyboard
    // (Windows 10 and 11), whatever their title; the image is asked only for
    // the class they use. Then task view (Windows 10, then 11), explorer's.
    {u"", u"Windows.UI.Core.CoreWindow", u"STARTMENUEXPERIENCEHOST.EXE", true},
    {u"", u"Windows.UI.Core.CoreWindow", u"SHELLEXPERIENCEHOST.EXE", true},
    {u"", u"Windows.UI.Core.CoreWindow", u"SEARCHUI.EXE", true},
    {u"", u"Windows.UI.Core.CoreWindow", u"SEARCHAPP.EXE", true},
    {u"", u"Windows.UI.Core.CoreWindow", u"SEARCHHOST.EXE", true},
    {u"", u"Windows.UI.Core.CoreWindow", u"TEXTINPUTHOST.EXE", true},
    {u"", u"MultitaskingViewFrame", u"EXPLORER.EXE", true},
    {u"", u"XamlExplorerHostIslandWindow", u"EXPLORER.EXE", true},
};

}  // namespace kelvaris
