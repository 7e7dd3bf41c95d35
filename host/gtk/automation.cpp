#include "host/gtk/automation.h"

#include <string>

#include "config/app_config.h"
#include "host/gtk/app_window.h"
#include "host/gtk/shell.h"

namespace velira {

namespace {

WebKitWebView* main_web_view(WebKitAutomationSession*, Shell* shell) {
  AppWindow* window = shell->find_window(config::main_window().label);
  return window ? window->web_view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, Shell* shell) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  const std::string name(config::kProductName);
  webkit_application_info_set_name(info, name.c_str());
  webkit_application_info_set_version(info, 1, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(main_web_view), shell);
}

}  // namespace

void allow_automation(Shell& shell, WebKitWebContext* context) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
}

}  // namespace velira
