#pragma once
// Ownership in types for what links GIO alone (the launcher as well as the
// host): a GObject reference, and GLib memory released the way its library
// says. host/gtk/owned.h adds WebKit's types.

#include <gio/gio.h>

#include <memory>
#include <utility>

namespace velira {

// One strong reference to a GObject; copies take references of their own.
template <typename T>
class GRef {
 public:
  GRef() = default;
  // Takes over a reference the caller owns (a *_new() result).
  static GRef adopt(T* object) { return GRef(object); }
  // Takes a new reference to an object owned elsewhere.
  static GRef retain(T* object) {
    if (object) g_object_ref(object);
    return GRef(object);
  }
  GRef(const GRef& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GRef() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the reference to the caller (to a C API that takes ownership).
  T* release() { return std::exchange(object_, nullptr); }

 private:
  explicit GRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// Sole owners of what is not a GObject: GUniquePtr<T> releases a T the way
// its library says, through the table below. A type without a line there
// does not compile, so nothing is freed the wrong way.
template <typename T>
struct GDeleter;

// Defined on for host/gtk/owned.h, which adds WebKit's types with it.
#define VELIRA_G_DELETER(Type, release)            \
  template <>                                      \
  struct GDeleter<Type> {                          \
    void operator()(Type* pointer) const {         \
      if (pointer) release(pointer);               \
    }                                              \
  };

VELIRA_G_DELETER(gchar, g_free)
VELIRA_G_DELETER(gchar*, g_strfreev)
VELIRA_G_DELETER(GError, g_error_free)
VELIRA_G_DELETER(GBytes, g_bytes_unref)
VELIRA_G_DELETER(GSList, g_slist_free)
VELIRA_G_DELETER(GVariant, g_variant_unref)
VELIRA_G_DELETER(GSettingsSchema, g_settings_schema_unref)

template <typename T>
using GUniquePtr = std::unique_ptr<T, GDeleter<T>>;

// Memory from GLib that g_free releases (strings from g_build_filename, ...).
using GChars = GUniquePtr<gchar>;
using GErrorPtr = GUniquePtr<GError>;

}  // namespace velira
