#pragma once
// COM objects of our own that WebView2 calls: reference counting and
// QueryInterface written once. An object starts with one reference, which
// its maker hands on (ComPtr<...>::adopt).

#include <eventtoken.h>
#include <unknwn.h>

#include <array>
#include <tuple>
#include <atomic>
#include <cstddef>
#include <functional>
#include <utility>

#include "host/win/com_ptr.h"

namespace velira {

// COM interfaces have no virtual destructor; these objects are deleted
// only through their own (Release below).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Implements IUnknown for `Interfaces`; `iids` are their identifiers, in
// the same order (mingw's headers give interfaces no __uuidof).
template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  explicit ComObject(std::array<const IID*, sizeof...(Interfaces)> iids) : iids_(iids) {}
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = interface_for(riid, std::index_sequence_for<Interfaces...>());
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  template <std::size_t... I>
  void* interface_for(REFIID riid, std::index_sequence<I...>) {
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    if (IsEqualIID(riid, IID_IUnknown)) return static_cast<First*>(this);
    void* found = nullptr;
    ((found = found ? found : (IsEqualIID(riid, *iids_[I]) ? static_cast<Interfaces*>(this) : nullptr)), ...);
    return found;
  }

  std::array<const IID*, sizeof...(Interfaces)> iids_;
  std::atomic<ULONG> references_{1};
};

namespace detail {

template <typename Method>
struct InvokeSignature;
template <typename Class, typename... Args>
struct InvokeSignature<HRESULT (STDMETHODCALLTYPE Class::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;

  template <typename Handler>
  class Callback final : public ComObject<Handler> {
   public:
    Callback(const IID& iid, Function function) : ComObject<Handler>({&iid}), function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

   private:
    Function function_;
  };
};

}  // namespace detail

#pragma GCC diagnostic pop

// WebView2 reports results and events through handler objects with one
// Invoke method: one around a C++ function with Invoke's own parameters.
template <typename Handler, typename Function>
Handler* make_callback(const IID& iid, Function function) {
  using Signature = detail::InvokeSignature<decltype(&Handler::Invoke)>;
  return new typename Signature::template Callback<Handler>(iid, typename Signature::Function(std::move(function)));
}

// Registers `function` for one of `source`'s events (`add` is its add_...
// method, `iid` the handler's). The handler stays registered for the
// source's life: none of ours is ever removed before its web view goes.
template <typename Source, typename Handler, typename Function>
HRESULT on_event(Source* source, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
                 const IID& iid, Function function) {
  // The source takes a reference of its own.
  const auto handler = ComPtr<Handler>::adopt(make_callback<Handler>(iid, std::move(function)));
  EventRegistrationToken token{};
  return (source->*add)(handler.get(), &token);
}

}  // namespace velira
