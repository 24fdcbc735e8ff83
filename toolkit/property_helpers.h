/*
 * Builds property table entries whose get and set closures hold member function pointers and
 * convert between Variant and the property's own type. A control class keeps the entries in a
 * static table that its FindProperty searches.
 */
#pragma once
// Small builders for published-property tables from getter and setter
// member functions, so each class lists its properties in one line each.

#include <string>

#include "toolkit/component.h"

namespace tk::props {

template <class T, class V>
PropertyInfo Make(const char* name, V (T::*get)() const, void (T::*set)(V)) {
  PropertyInfo p;
  p.name = name;
  // The downcast is unchecked, so an entry may be used only on a component that really is a T, as
  // when it came from that object's own FindProperty.
  p.get = [get](const TComponent& c) { return Variant((static_cast<const T&>(c).*get)()); };
  // With a null setter p.set stays unassigned.
  if (set) {
    p.set = [set](TComponent& c, const Variant& v) {
      T& self = static_cast<T&>(c);
      if constexpr (std::is_same_v<V, bool>) {
        (self.*set)(v.AsBool());
      } else if constexpr (std::is_same_v<V, double>) {
        (self.*set)(v.AsDouble());
      } else if constexpr (std::is_enum_v<V>) {
        (self.*set)(static_cast<V>(v.AsInt()));
      } else {
        (self.*set)(static_cast<V>(v.AsInt()));
      }
    };
  }
  return p;
}

// Enumerations are published as their numbers.
template <class T, class E>
PropertyInfo MakeEnum(const char* name, E (T::*get)() const, void (T::*set)(E)) {
  PropertyInfo p;
  p.name = name;
  p.get = [get](const TComponent& c) {
    return Variant(static_cast<int64_t>((static_cast<const T&>(c).*get)()));
  };
  p.set = [set](TComponent& c, const Variant& v) {
    (static_cast<T&>(c).*set)(static_cast<E>(v.AsInt()));
  };
  return p;
}

template <class T, class S>
PropertyInfo MakeText(const char* name, S (T::*get)() const, void (T::*set)(std::string_view)) {
  PropertyInfo p;
  p.name = name;
  p.get = [get](const TComponent& c) {
    // The getter may return a string, a reference or a view; each is copied into a string first.
    return Variant(std::string((static_cast<const T&>(c).*get)()));
  };
  if (set) {
    p.set = [set](TComponent& c, const Variant& v) { (static_cast<T&>(c).*set)(v.AsText()); };
  }
  return p;
}

}  // namespace tk::props
