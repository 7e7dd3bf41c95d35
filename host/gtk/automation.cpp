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

constexpr char kPrintHandler[] = "veliraAutomationPrint";
constexpr char kPrintScript[] =
    "window.print = () => window.webkit.messageHandlers.veliraAutomationPrint.postMessage(null);";

struct PrintRequest {
  WebKitWebView* web_view;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void answer(PrintRequest* request) {
  JSCValue* value = jsc_value_new_null(request->context);
  webkit_script_message_reply_return_value(request->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(request->reply);
  g_object_unref(request->context);
  g_object_unref(request->web_view);
  delete request;
}

void on_print_done(WebKitPrintOperation* operation, PrintRequest* request) {
  g_signal_handlers_disconnect_by_data(operation, request);
  g_object_unref(operation);
  answer(request);
}

void on_print_failed(WebKitPrintOperation* operation, GError*, PrintRequest* request) { on_print_done(operation, request); }

// Out of the message handler: the dialog runs a main loop of its own.
gboolean run_print_dialog(gpointer data) {
  auto* request = static_cast<PrintRequest*>(data);
  WebKitPrintOperation* operation = webkit_print_operation_new(request->web_view);
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(request->web_view)));
  if (webkit_print_operation_run_dialog(operation, window) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    g_signal_connect(operation, "finished", G_CALLBACK(on_print_done), request);
    g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), request);
  } else {
    g_object_unref(operation);
    answer(request);
  }
  return G_SOURCE_REMOVE;
}

gboolean on_print_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                          WebKitWebView* web_view) {
  auto* request = new PrintRequest{WEBKIT_WEB_VIEW(g_object_ref(web_view)), webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  g_idle_add(run_print_dialog, request);
  return TRUE;
}

}  // namespace

void route_print_under_automation(WebKitWebView* web_view, WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kPrintHandler, nullptr);
  g_signal_connect_object(manager, (std::string("script-message-with-reply-received::") + kPrintHandler).c_str(),
                          G_CALLBACK(on_print_message), web_view, static_cast<GConnectFlags>(0));
  WebKitUserScript* script = webkit_user_script_new(kPrintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void allow_automation(Shell& shell, WebKitWebContext* context) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
}

}  // namespace velira
