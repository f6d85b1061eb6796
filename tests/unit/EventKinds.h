// One simulated two-monitor desktop with a window for each kind of creation
// event, for the seam-call counts and the controller benchmarks: the left
// monitor 1920x1080 (work area 1920x1040), the right one 1280x1024; an
// application whose image path comes from the first query, on a ready drive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Forms.h"
#include "Hook.h"
#include "Orvel.h"
#include "Screen.h"
#include "Sim.h"
#include "main.h"

namespace eventkinds {

using simdesk::sim;

enum class Kind { Rejected, Recorded, Repeated, Moved, MovedMaximized, ShellStart };

inline const char* Name(Kind k) {
  switch (k) {
    case Kind::Rejected:
      return "rejected (untitled)";
    case Kind::Recorded:
      return "recorded, not moved";
    case Kind::Repeated:
      return "repeated (child of a recorded window)";
    case Kind::Moved:
      return "moved";
    case Kind::MovedMaximized:
      return "moved, maximized";
    case Kind::ShellStart:
      return "excluded by the image (shell's Start button)";
  }
  return "";
}

inline constexpr Kind kKinds[] = {Kind::Rejected, Kind::Recorded,       Kind::Repeated,
                                  Kind::Moved,    Kind::MovedMaximized, Kind::ShellStart};

class Desktop {
 public:
  Desktop() {
    UnloadProcessStatusLibrary();
    UnloadDesktopWindowManagerLibrary();
    ForgetDesktopWindow();
    simdesk::Reset();
    auto& s = sim();
    s.AddMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    s.AddMonitor({1920, 0, 3200, 1024}, {1920, 0, 3200, 1024});
    s.libraries = {u"C:\\Windows\\system32\\Psapi.dll", u"C:\\Windows\\system32\\dwmapi.dll"};
    s.logicalDrives = 1u << ('C' - 'A');
    s.dosDevices = {{u"C:", u"\\Device\\HarddiskVolume1"}};
    s.readyDrives = {u'C'};
    s.AddFile({.path = u"C:\\Program Files\\Editor\\Editor.exe"});
    s.AddFile({.path = u"C:\\Windows\\explorer.exe"});
    s.processes[kApp] = {.imagePath = u"C:\\Program Files\\Editor\\Editor.exe"};
    s.processes[kShell] = {.imagePath = u"C:\\Windows\\explorer.exe"};
    screen_ = std::make_unique<TScreen>();
    Screen = screen_.get();
    app_ = std::make_unique<TApplication>();
    Application = app_.get();
    app_->SetTitle(u"Kelvaris");
    app_->CreateForm(mainForm);
  }
  ~Desktop() {
    app_.reset();
    Application = nullptr;
    mainForm = nullptr;
    screen_.reset();
    Screen = nullptr;
    UnloadProcessStatusLibrary();
    UnloadDesktopWindowManagerLibrary();
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // A top-level window on the left monitor with one child control; the
  // event's handle is the child's, as for a control made after the show.
  os::Hwnd Window(std::u16string title, bool maximized = false, std::uint32_t pid = kApp,
                  std::u16string className = u"EditorFrame") {
    simdesk::Window w;
    w.style = os::WS_VISIBLE | os::WS_CAPTION | os::WS_SYSMENU;
    w.title = std::move(title);
    w.className = std::move(className);
    w.rect = {100, 50, 900, 650};
    w.pid = pid;
    if (maximized) {
      w.zoomed = true;
      w.restoredRect = w.rect;
      w.rect = {0, 0, 1920, 1040};
    }
    const os::Hwnd top = sim().AddWindow(w);
    simdesk::Window child;
    child.parent = top;
    child.style = 0x40000000 | os::WS_VISIBLE;  // WS_CHILD
    child.title = u"OK";
    child.className = u"Button";
    child.rect = {108, 80, 188, 104};
    child.pid = pid;
    return sim().AddWindow(child);
  }

  // Prepares a window for one event of `kind` and returns the event's handle;
  // the cursor goes where the kind needs it.
  os::Hwnd Prepare(Kind kind) {
    sim().cursor = (kind == Kind::Moved || kind == Kind::MovedMaximized) ? os::Point{2500, 500}
                                                                         : os::Point{500, 500};
    switch (kind) {
      case Kind::Rejected:
        return Window(u"");
      case Kind::Recorded:
      case Kind::Moved:
        return Window(u"Editor");
      case Kind::MovedMaximized:
        return Window(u"Editor", true);
      case Kind::ShellStart:
        return Window(u"\u30B9\u30BF\u30FC\u30C8", false, kShell, u"Button");
      case Kind::Repeated: {
        const os::Hwnd child = Window(u"Editor");
        Create(child);
        return child;
      }
    }
    return 0;
  }

  // The event, then the answers due by then, as the message loop takes them next.
  static void Create(os::Hwnd h) {
    sim().RaiseWinEvent(os::EVENT_OBJECT_CREATE, h);
    sim().DeliverAnswers();
  }

  // Fills the registry with `n` entries of windows that do not exist.
  static void FillRegistry(int n) {
    for (int i = 0; i < n; ++i)
      mainForm->ListBoxHandle->Items.Add(RegistryKey(0x80000000u + 4u * static_cast<unsigned>(i)));
  }

  static constexpr std::uint32_t kApp = 100;
  static constexpr std::uint32_t kShell = 10;

 private:
  std::unique_ptr<TScreen> screen_;
  std::unique_ptr<TApplication> app_;
};

}  // namespace eventkinds
