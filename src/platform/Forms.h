// The application object and the form base class: a hidden top-level
// application window, the message loop, and forms that own components.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Classes.h"
#include "os.h"

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  os::Hwnd Handle() const { return handle_; }
  std::uintptr_t WindowHandle() const override { return handle_; }
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

  // Closing the application's main form ends the message loop. The form
  // itself lives on until the application is destroyed.
  void Close();

  // Second phase of construction, run by TApplication::CreateForm once the
  // program's reference to the form is set: components are told they are
  // loaded, OnCreate runs, then the (hidden) window is created.
  void AfterConstruction(const char16_t* className, const char16_t* caption);
  // Runs OnDestroy, once; the components go with the destructor.
  void BeforeDestruction();

 private:
  static std::intptr_t WndProc(void* self, os::Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam,
                               std::intptr_t lParam);
  os::Hwnd handle_ = 0;
  bool destroying_ = false;
};

class TApplication : public TComponent {
 public:
  TApplication();  // creates the hidden application window
  ~TApplication() override;

  void Initialize() {}
  bool MainFormOnTaskBar = false;
  bool ShowMainForm = true;

  os::Hwnd Handle() const { return handle_; }
  const std::u16string& Title() const { return title_; }
  void SetTitle(const std::u16string& title);  // also the application window's caption

  // Creates the main form: `ref` is set before the form's OnCreate runs.
  template <class T>
  void CreateForm(T*& ref) {
    T* form = new T(this);
    ref = form;
    if (!mainForm_) mainForm_ = form;
    form->AfterConstruction(T::kClassName, title_.c_str());
  }
  TForm* MainForm() const { return mainForm_; }

  void Run();        // until Terminate
  void Terminate();  // ends Run
  // What a WM_CLOSE to the application's windows does: closes the main form,
  // which ends the program as its own menu does.
  void CloseMainForm();
  bool Terminated() const { return terminated_; }

  // Messages that reach the application window first pass these hooks; a
  // hook that returns true has handled the message.
  using MessageHook =
      std::function<bool(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)>;
  int HookMainWindow(MessageHook hook);
  void UnhookMainWindow(int cookie);

 private:
  static std::intptr_t WndProc(void* self, os::Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam,
                               std::intptr_t lParam);
  os::Hwnd handle_ = 0;
  std::u16string title_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool sessionNotifications_ = false;
  int nextCookie_ = 1;
  std::vector<std::pair<int, MessageHook>> hooks_;
};

// The application's one application object, created at start-up.
extern TApplication* Application;
