#pragma once
// Components: the owner tree, names, destruction notification and published
// properties found by name at run time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/variant.h"

namespace tk {

using kx::data::Variant;

// Root of everything a handler may receive as Sender.
class TObject {
 public:
  virtual ~TObject() = default;
  // The class name as the screens know it ("TEdit", "TFrmBdzqSet"). Each class
  // overrides it; screens built on toolkit classes override it with their own.
  virtual std::string ClassName() const { return "TObject"; }
  template <class T>
  bool Is() const {
    return dynamic_cast<const T*>(this) != nullptr;
  }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent;

// One property that can be found by name at run time ("ReadOnly", "Color",
// "Enabled", or an action a frame publishes). Getter and setter work on the
// component the property belongs to; a null setter makes it read-only.
// Component-valued properties use getComponent/setComponent instead.
struct PropertyInfo {
  std::string name;
  std::function<Variant(const TComponent&)> get;
  std::function<void(TComponent&, const Variant&)> set;
  std::function<TComponent*(const TComponent&)> getComponent;
  std::function<void(TComponent&, TComponent*)> setComponent;
};

enum TOperation { opInsert, opRemove };

// A component may own others. The owner frees what it owns when it is
// destroyed, the last created first. A component freed directly removes itself
// from its owner. Components that hold a plain pointer to another one call
// FreeNotification on it and learn through Notification(opRemove) that it is
// going away, so no pointer is left dangling.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string ClassName() const override { return "TComponent"; }

  const std::string& Name() const { return name_; }
  // Names are unique among the components of one owner (case-insensitive, as
  // FindComponent looks them up); a clash or an invalid identifier gives false
  // and keeps the old name.
  bool SetName(std::string_view name);

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  // Direct owned component by name, case-insensitive; null when absent.
  TComponent* FindComponent(std::string_view name) const;
  // Moves ownership; the component keeps living.
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }

  // Frees the owned components, the last created first. Destructors of
  // containers call it early, so owned controls go while their parents are
  // still whole.
  void DestroyComponents();

  // True once the destructor of this component has started.
  bool Destroying() const { return destroying_; }

  void FreeNotification(TComponent* observer);
  void RemoveFreeNotification(TComponent* observer);

  // Published properties. Lookup is case-insensitive; properties published
  // by this instance (PublishProperty) come before those of its class.
  virtual const PropertyInfo* FindProperty(std::string_view name) const;
  bool HasProperty(std::string_view name) const { return FindProperty(name) != nullptr; }
  // Nothing when there is no such value property.
  std::optional<Variant> GetPropertyValue(std::string_view name) const;
  // False when there is no such property or it cannot be written.
  bool SetPropertyValue(std::string_view name, const Variant& value);
  // The component a component-valued property holds; null when there is no
  // such property or it holds nothing.
  TComponent* GetComponentProperty(std::string_view name) const;
  bool SetComponentProperty(std::string_view name, TComponent* value);
  // Publishes a property of this instance (a screen's own published action).
  void PublishProperty(PropertyInfo info);
  // Publishes a component-valued property that reads a member pointer.
  template <class T>
  void PublishComponent(std::string name, T* const& member) {
    T* const* slot = &member;
    PropertyInfo info;
    info.name = std::move(name);
    info.getComponent = [slot](const TComponent&) -> TComponent* { return *slot; };
    PublishProperty(std::move(info));
  }

  // Creates a component of type T owned by this one.
  template <class T, class... Args>
  T* Create(Args&&... args) {
    return new T(this, std::forward<Args>(args)...);
  }

 protected:
  // Destructors of derived classes call this first, so that code reached
  // while they tear down sees Destroying().
  void BeginDestroy() { destroying_ = true; }
  // Points a member at another component and asks to hear of its end. An
  // earlier target is not forgotten: a component may sit in two members at
  // once (the same image list for two purposes), and a notification about a
  // component no member holds any more does no harm.
  template <class T>
  bool Observe(T*& slot, T* target) {
    if (slot == target) return false;
    slot = target;
    if (target) target->FreeNotification(this);
    return true;
  }
  // Called on owner and observers when a component is inserted or removed.
  virtual void Notification(TComponent* component, TOperation operation);
  // Helper for derived FindProperty overrides: searches a table.
  static const PropertyInfo* FindIn(const std::vector<PropertyInfo>& table, std::string_view name);

 private:
  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> observers_;
  std::vector<PropertyInfo> instance_properties_;
  intptr_t tag_ = 0;
  bool destroying_ = false;
};

// Case-insensitive comparison of ASCII letters, for the names of components,
// properties and fields, which the screens write in varying case ("L_BH", "l_bh").
bool SameText(std::string_view a, std::string_view b);

}  // namespace tk
