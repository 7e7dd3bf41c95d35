#pragma once
// The routes of the Windows host: the core's common ones, and those that
// act on the calling window (its title, closing it, recovery), events to
// every page and the About window.

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/core/common_routes.h"
#include "host/win/app_window.h"

namespace velira {

struct WindowRoutes {
  std::function<AppWindow*(std::string_view label)> find;
  std::function<void(std::string_view event, const nlohmann::json& payload)> emit;
  std::function<void()> show_about;  // focus the About window, or open it
};

void register_routes(RouteTable& routes, const CommonRouteContext& common, const WindowRoutes& windows);

}  // namespace velira
