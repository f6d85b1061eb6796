#include "Classes.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Later components may refer to earlier ones, so they go first; and since
  // an earlier one may refer to a later one (the tray icon to its menu), the
  // ones that remain are told before each goes.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    for (TComponent* c : components_) c->Notification(last);
    last->owner_ = nullptr;
    delete last;
  }
  if (owner_) {
    auto& siblings = owner_->components_;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (*it == this) {
        siblings.erase(it);
        break;
      }
    }
  }
}

void TComponent::LoadComponents() {
  for (TComponent* c : components_) c->Loaded();
}
