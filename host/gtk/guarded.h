#pragma once
// GLib, GTK and WebKit call us from C: an exception must never travel back
// through their frames. Every callback body runs inside guarded().

#include <glib.h>

#include <exception>
#include <type_traits>
#include <utility>

namespace velira {

// Runs `body`; an exception is logged and `fallback` returned instead.
template <typename Body, typename Result = std::invoke_result_t<Body>>
Result guarded(const char* where, Body&& body, Result fallback = Result()) noexcept
  requires(!std::is_void_v<Result>)
{
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& error) {
    g_warning("%s: %s", where, error.what());
  } catch (...) {
    g_warning("%s: unknown exception", where);
  }
  return fallback;
}

template <typename Body>
void guarded(const char* where, Body&& body) noexcept
  requires std::is_void_v<std::invoke_result_t<Body>>
{
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& error) {
    g_warning("%s: %s", where, error.what());
  } catch (...) {
    g_warning("%s: unknown exception", where);
  }
}

}  // namespace velira
