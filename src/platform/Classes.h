// The little of the component model that the program relies on: components
// owned by a component, destroyed with it, told when their owner has loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class TComponent;
using TNotifyEvent = std::function<void(TComponent* sender)>;

class TComponent {
 public:
  explicit TComponent(TComponent* owner);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  // Runs once all of the owner's components exist, before the owner's OnCreate.
  virtual void Loaded() {}
  // The component's window, for components that have one.
  virtual std::uintptr_t WindowHandle() const { return 0; }
  // Told when a component of the same owner is about to be destroyed, so
  // that no reference to it outlives it.
  virtual void Notification(TComponent* /*removed*/) {}

 protected:
  void LoadComponents();  // Loaded() of each owned component, in creation order

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;  // owned, in creation order
};
