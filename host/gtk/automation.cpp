/*
 * Connects WebKit's automation to the program and answers a page's print messages through WebKit's
 * print operation. A message reaches on_print_message, which queues run_print_dialog for the main
 * loop; the reply goes out when the dialog is cancelled or the print ends. One heap-allocated
 * PrintRequest travels along as a raw pointer and answer frees it, so a request must reach answer
 * exactly once.
 */
#include "host/gtk/automation.h"

#include <memory>
#include <string>

#include "config/app_config.h"
#include "host/gtk/app_window.h"
#include "host/gtk/guarded.h"
#include "host/gtk/owned.h"
#include "host/gtk/window_registry.h"

namespace velira {

std::string_view velira_automation_script();  // host/bridge/automation_hooks.js

namespace {

// Looked up when the driver asks for a view, not when the session starts, so a main window opened
// again in between is found. Null means that no main window is open.
WebKitWebView* main_web_view(WebKitAutomationSession*, const WindowRegistry* windows) {
  AppWindow* window = windows->find(config::main_window().label);
  return window ? window->web_view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, const WindowRegistry* windows) {
  const GUniquePtr<WebKitApplicationInfo> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), config::kProductName.data());  // a literal: NUL-terminated
  webkit_application_info_set_version(info.get(), config::kVersionMajor, config::kVersionMinor,
                                      config::kVersionPatch);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(main_web_view), const_cast<WindowRegistry*>(windows));
}

constexpr char kPrintHandler[] = "veliraAutomationPrint";

// Keeps the view, the pending reply and the script context alive after the message handler has
// returned.
struct PrintRequest {
  GRef<WebKitWebView> web_view;
  GUniquePtr<WebKitScriptMessageReply> reply;
  GRef<JSCContext> context;
};

// Takes ownership of the request. The value is null whether the page was printed, the dialog
// cancelled or the print failed: the page learns that it is over, not how it went.
void answer(PrintRequest* request) {
  const std::unique_ptr<PrintRequest> done(request);
  const auto value = GRef<JSCValue>::adopt(jsc_value_new_null(request->context.get()));
  webkit_script_message_reply_return_value(request->reply.get(), value.get());
}

void on_print_done(WebKitPrintOperation* operation, PrintRequest* request) {
  const auto printed = GRef<WebKitPrintOperation>::adopt(operation);  // handed over by run_print_dialog
  // Has to come before answer frees the request: WebKit emits "finished" after "failed" as well,
  // and a handler still connected would use the freed request.
  g_signal_handlers_disconnect_by_data(operation, request);
  answer(request);
}

void on_print_failed(WebKitPrintOperation* operation, GError*, PrintRequest* request) { on_print_done(operation, request); }

// Out of the message handler: the dialog runs a main loop of its own.
gboolean run_print_dialog(gpointer data) {
  auto* request = static_cast<PrintRequest*>(data);
  guarded("print dialog", [request] {
    auto operation = GRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(request->web_view.get()));
    auto* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(request->web_view.get())));
    if (webkit_print_operation_run_dialog(operation.get(), window) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
      // Printing goes on after this function returns, so the local owner must not drop the
      // operation here.
      WebKitPrintOperation* printing = operation.release();  // until on_print_done
      g_signal_connect(printing, "finished", G_CALLBACK(on_print_done), request);
      g_signal_connect(printing, "failed", G_CALLBACK(on_print_failed), request);
    } else {
      // Nothing is printed and no signal will follow, so the reply is given at once.
      answer(request);
    }
  });
  return G_SOURCE_REMOVE;
}

gboolean on_print_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                          WebKitWebView* web_view) {
  return guarded("print message", [&] {
    // The reply is sent after this handler returns, so what it needs is referenced here; TRUE
    // tells WebKit that the message is being handled.
    auto* request = new PrintRequest{GRef<WebKitWebView>::retain(web_view),
                                     GUniquePtr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply)),
                                     GRef<JSCContext>::retain(jsc_value_get_context(value))};
    g_idle_add(run_print_dialog, request);
    return TRUE;
  }, FALSE);
}

}  // namespace

void add_automation_scripts(WebKitWebView* web_view, WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kPrintHandler, nullptr);
  // The signal's detail is the handler name, so messages for other handlers do not arrive here.
  // Tying the connection to the view ends it when the view goes.
  g_signal_connect_object(manager, (std::string("script-message-with-reply-received::") + kPrintHandler).c_str(),
                          G_CALLBACK(on_print_message), web_view, static_cast<GConnectFlags>(0));
  const std::string source(velira_automation_script());
  const GUniquePtr<WebKitUserScript> script(webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

void allow_automation(const WindowRegistry& windows, WebKitWebContext* context) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started),
                   const_cast<WindowRegistry*>(&windows));
}

}  // namespace velira
