#pragma once
// One reference to a COM object, released with its owner: what GRef is to
// GObjects on the GTK side.

#include <unknwn.h>

#include <utility>

namespace velira {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller owns (an out-parameter's result).
  static ComPtr adopt(T* object) { return ComPtr(object); }
  // Takes a new reference to an object owned elsewhere.
  static ComPtr retain(T* object) {
    if (object) object->AddRef();
    return ComPtr(object);
  }
  ComPtr(const ComPtr& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() {
    if (object_) object_->Release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For out-parameters: drops what is held and hands out the slot.
  T** put() {
    *this = ComPtr();
    return &object_;
  }

  // The same object through another of its interfaces; empty when it has
  // no such interface (an older runtime).
  template <typename U>
  ComPtr<U> query(const IID& iid) const {
    U* other = nullptr;
    if (object_ && SUCCEEDED(object_->QueryInterface(iid, reinterpret_cast<void**>(&other)))) {
      return ComPtr<U>::adopt(other);
    }
    return {};
  }

 private:
  explicit ComPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// Memory a COM call allocated for the caller (strings from get_ methods).
template <typename T>
class CoTaskMemory {
 public:
  CoTaskMemory() = default;
  CoTaskMemory(const CoTaskMemory&) = delete;
  CoTaskMemory& operator=(const CoTaskMemory&) = delete;
  ~CoTaskMemory() { ::CoTaskMemFree(memory_); }
  T* get() const { return memory_; }
  T** put() {
    ::CoTaskMemFree(std::exchange(memory_, nullptr));
    return &memory_;
  }

 private:
  T* memory_ = nullptr;
};

}  // namespace velira
