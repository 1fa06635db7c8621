// Owning handles for GLib, GObject and libsecret values.
#pragma once

#include <glib-object.h>

#include <memory>

namespace tallyvane {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* pointer) const {
    if (pointer != nullptr) Free(pointer);
  }
};

using ErrorPtr = std::unique_ptr<GError, FreeWith<g_error_free>>;
using CharsPtr = std::unique_ptr<char, FreeWith<g_free>>;
template <class T>
using ObjectPtr = std::unique_ptr<T, FreeWith<g_object_unref>>;

}  // namespace tallyvane
