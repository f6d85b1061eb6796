#include "Forms.h"

#include "Screen.h"

TApplication* Application = nullptr;

namespace {

constexpr const char16_t* kApplicationClass = u"TApplication";

}  // namespace

// ---- TForm ----

TForm::TForm(TComponent* owner) : TComponent(owner) {}

TForm::~TForm() {
  BeforeDestruction();
  if (handle_) os::DestroyWindow(handle_);
}

void TForm::AfterConstruction(const char16_t* className, const char16_t* caption) {
  LoadComponents();
  if (OnCreate) OnCreate(this);
  // Fails harmlessly when the class exists already.
  os::RegisterClassW(className, &TForm::WndProc, 0);
  // Never shown: WS_VISIBLE is not set and nothing calls a show operation.
  handle_ = os::CreateWindowExW(0, className, caption,
                                os::WS_CAPTION | os::WS_SYSMENU | os::WS_MINIMIZEBOX, 0, 0, 336,
                                195, 0, this);
}

void TForm::BeforeDestruction() {
  if (destroying_) return;
  destroying_ = true;
  if (OnDestroy) OnDestroy(this);
}

void TForm::Close() {
  if (Application && Application->MainForm() == this) Application->Terminate();
}

std::intptr_t TForm::WndProc(void* self, os::Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam,
                             std::intptr_t lParam) {
  auto* form = static_cast<TForm*>(self);
  if (form && msg == os::WM_CLOSE) {
    form->Close();
    return 0;
  }
  return os::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- TApplication ----

TApplication::TApplication() : TComponent(nullptr) {
  os::RegisterClassW(kApplicationClass, &TApplication::WndProc, 0);
  // A hidden, zero-sized tool window: no taskbar button, not in the task switcher.
  handle_ = os::CreateWindowExW(os::WS_EX_TOOLWINDOW, kApplicationClass, u"", os::WS_POPUP, 0, 0, 0,
                                0, 0, this);
  // The monitor list is rebuilt when the desktop session changes.
  if (handle_)
    sessionNotifications_ =
        os::WTSRegisterSessionNotification(handle_, os::NOTIFY_FOR_THIS_SESSION);
}

TApplication::~TApplication() {
  // Forms go first (their OnDestroy, then their components), as components of
  // the application; then the application window.
  if (TForm* form = mainForm_) {
    form->BeforeDestruction();  // while the whole form object still exists
    mainForm_ = nullptr;
    delete form;
  }
  if (handle_) {
    if (sessionNotifications_) os::WTSUnRegisterSessionNotification(handle_);
    os::DestroyWindow(handle_);
  }
}

void TApplication::SetTitle(const std::u16string& title) {
  title_ = title;
  if (handle_) os::SetWindowTextW(handle_, title_.c_str());
}

void TApplication::Run() {
  os::Msg msg;
  while (!terminated_) {
    const std::int32_t got = os::GetMessageW(&msg);
    if (got <= 0) break;  // WM_QUIT, or the loop cannot go on
    os::TranslateMessage(&msg);
    os::DispatchMessageW(&msg);
  }
}

void TApplication::CloseMainForm() {
  if (mainForm_) {
    mainForm_->Close();
  } else {
    Terminate();
  }
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  os::PostQuitMessage(0);
}

int TApplication::HookMainWindow(MessageHook hook) {
  const int cookie = nextCookie_++;
  hooks_.emplace_back(cookie, std::move(hook));
  return cookie;
}

void TApplication::UnhookMainWindow(int cookie) {
  for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
    if (it->first == cookie) {
      hooks_.erase(it);
      return;
    }
  }
}

std::intptr_t TApplication::WndProc(void* self, os::Hwnd hwnd, std::uint32_t msg,
                                    std::uintptr_t wParam, std::intptr_t lParam) {
  auto* app = static_cast<TApplication*>(self);
  if (app) {
    // A copy: a hook may unhook itself.
    const auto hooks = app->hooks_;
    for (const auto& entry : hooks) {
      if (entry.second(msg, wParam, lParam)) return 0;
    }
    if (msg == os::WM_WTSSESSION_CHANGE) {
      if (Screen) Screen->Rebuild();
      return 0;
    }
    if (msg == os::WM_CLOSE) {
      // Destroyed, the window would hear no "TaskbarCreated" again; a tool
      // that closes it means the program to end.
      app->CloseMainForm();
      return 0;
    }
  }
  return os::DefWindowProcW(hwnd, msg, wParam, lParam);
}
