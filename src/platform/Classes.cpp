#include "Classes.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // The components that stay are told first, so that none keeps a reference
  // to this one (the tray icon to its menu) while it is taken apart.
  if (owner_) {
    auto& siblings = owner_->components_;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (*it == this) {
        siblings.erase(it);
        break;
      }
    }
    for (TComponent* c : siblings) c->Notification(this);
  }
  // Later components may refer to earlier ones, so they go first.
  while (!components_.empty()) delete components_.back();
}

void TComponent::LoadComponents() {
  for (TComponent* c : components_) c->Loaded();
}
