#include "toolkit/component.h"

#include <algorithm>

namespace tk {

namespace {

// Bytes from 0x80 up count as letters, so UTF-8 names in other scripts pass. Digits may follow but
// not lead: "Edit1" is accepted, "1Edit" is not.
bool IsIdentifier(std::string_view name) {
  if (name.empty()) return true;  // unnamed components are allowed
  auto alpha = [](unsigned char c) { return c == '_' || std::isalpha(c) || c >= 0x80; };
  if (!alpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [&](char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    return alpha(c) || std::isdigit(c);
  });
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Bytes of multi-byte characters stay as they are, since tolower in a single-byte locale could
    // change them; they must match exactly.
    if (x < 0x80) x = static_cast<unsigned char>(std::tolower(x));
    if (y < 0x80) y = static_cast<unsigned char>(std::tolower(y));
    if (x != y) return false;
  }
  return true;
}

TComponent::TComponent(TComponent* AOwner) {
  // The owner's Notification(opInsert) runs from here, before any derived constructor, so what it
  // receives is still a plain TComponent: a cast to a derived class fails and the name is empty.
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  destroying_ = true;
  // Observers first, so they drop their pointers before anything else goes.
  while (!observers_.empty()) {
    // The link is cut on both sides before the call, so the observer's own destructor does not
    // reach back here. Reading the last entry afresh each turn lets Notification change the list.
    TComponent* observer = observers_.back();
    observers_.pop_back();
    auto& theirs = observer->observers_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    observer->Notification(this, opRemove);
  }
  DestroyComponents();
  // An owner that also observes this component hears opRemove twice, once above and once here. The
  // derived parts are gone by now, so the pointer serves for comparing, not for casting.
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  // Each one removes itself from this list in its destructor.
  while (!components_.empty()) delete components_.back();
}

bool TComponent::SetName(std::string_view name) {
  if (name == name_) return true;
  if (!IsIdentifier(name)) return false;
  // An empty name skips the search, so one owner can hold many unnamed components. Finding this
  // component itself is no clash, which lets "edit1" become "Edit1".
  if (owner_ && !name.empty()) {
    TComponent* other = owner_->FindComponent(name);
    if (other && other != this) return false;
  }
  name_ = name;
  return true;
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) return nullptr;
  return components_[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  if (component->owner_) component->owner_->RemoveComponent(component);
  // A clashing name is dropped rather than giving two components one name.
  if (!component->name_.empty() && FindComponent(component->name_)) component->name_.clear();
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  // Sent while the component is still listed and Owner() still answers. InsertComponent mirrors
  // this by notifying after the links are made.
  Notification(component, opRemove);
  components_.erase(std::remove(components_.begin(), components_.end(), component),
                    components_.end());
  component->owner_ = nullptr;
}

// A pair is stored once however often it is asked for, so a single RemoveFreeNotification ends it
// for both sides.
void TComponent::FreeNotification(TComponent* observer) {
  if (!observer || observer == this) return;
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
  // Both sides know each other, so whichever goes first tells the other.
  auto& theirs = observer->observers_;
  if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* observer) {
  if (!observer) return;
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  auto& theirs = observer->observers_;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

const PropertyInfo* TComponent::FindIn(const std::vector<PropertyInfo>& table,
                                       std::string_view name) {
  for (const PropertyInfo& p : table)
    if (SameText(p.name, name)) return &p;
  return nullptr;
}

const PropertyInfo* TComponent::FindProperty(std::string_view name) const {
  if (const PropertyInfo* p = FindIn(instance_properties_, name)) return p;
  static const std::vector<PropertyInfo> table = {
      {"Name",
       [](const TComponent& c) { return Variant(c.Name()); },
       [](TComponent& c, const Variant& v) { c.SetName(v.AsText()); },
       {},
       {}},
      {"Tag",
       [](const TComponent& c) { return Variant(static_cast<int64_t>(c.Tag())); },
       [](TComponent& c, const Variant& v) { c.SetTag(static_cast<intptr_t>(v.AsInt())); },
       {},
       {}},
  };
  return FindIn(table, name);
}

std::optional<Variant> TComponent::GetPropertyValue(std::string_view name) const {
  const PropertyInfo* p = FindProperty(name);
  if (!p || !p->get) return std::nullopt;
  return p->get(*this);
}

bool TComponent::SetPropertyValue(std::string_view name, const Variant& value) {
  const PropertyInfo* p = FindProperty(name);
  if (!p || !p->set) return false;
  p->set(*this, value);
  return true;
}

TComponent* TComponent::GetComponentProperty(std::string_view name) const {
  const PropertyInfo* p = FindProperty(name);
  if (!p || !p->getComponent) return nullptr;
  return p->getComponent(*this);
}

bool TComponent::SetComponentProperty(std::string_view name, TComponent* value) {
  const PropertyInfo* p = FindProperty(name);
  if (!p || !p->setComponent) return false;
  p->setComponent(*this, value);
  return true;
}

void TComponent::PublishProperty(PropertyInfo info) {
  for (PropertyInfo& p : instance_properties_) {
    if (SameText(p.name, info.name)) {
      p = std::move(info);
      return;
    }
  }
  instance_properties_.push_back(std::move(info));
}

}  // namespace tk
