#pragma once
// The application's windows, found through the GtkApplication itself (it
// knows its windows; nothing else keeps a list of them).

#include <string_view>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "host/gtk/app_window.h"

namespace velira {

class WindowRegistry {
 public:
  explicit WindowRegistry(WindowEnvironment environment) : environment_(environment) {}

  // The web context exists once the event loop runs.
  void set_web_context(WebKitWebContext* context) { environment_.web_context = context; }

  AppWindow* find(std::string_view label) const;
  // Creates a window from `settings`; null when one with that label exists.
  AppWindow* open(const config::WindowSettings& settings) const;
  // Sends an event to every page of the application.
  void emit(std::string_view event, const nlohmann::json& payload) const;

 private:
  WindowEnvironment environment_;
};

}  // namespace velira
