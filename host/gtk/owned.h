#pragma once
// Ownership in types for the platform layer: a GObject reference, memory
// that g_free releases, a GError, and (from the core) a file descriptor. Each releases what
// it holds exactly once, whichever way a function is left.

#include <glib-object.h>

#include <memory>
#include <utility>

#include "host/core/unique_fd.h"  // UniqueFd, the owning fd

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

struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
// Memory from GLib that g_free releases (strings from g_build_filename, ...).
using GChars = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace velira
