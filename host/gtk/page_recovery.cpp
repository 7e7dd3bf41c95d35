/*
 * Brings a page back after its web process ends. Each web view carries one PageRecovery object,
 * which judges from the time of a crash whether on_terminated reloads at once or puts the question
 * to the user in a dialog. The recovery routes reach the same object through the calling window,
 * so what they work on and the crash record live together and end with the view.
 */
#include "host/gtk/page_recovery.h"

#include <memory>

#include "config/app_config.h"
#include "host/core/caller_routes.h"
#include "host/core/page_recovery.h"
#include "host/gtk/guarded.h"
#include "host/gtk/owned.h"
#include "host/gtk/routes.h"

namespace velira {

namespace {

constexpr char kRecoveryKey[] = "velira-page-recovery";

// One per web view, gone with it.
PageRecovery& recovery_of(WebKitWebView* view) {
  auto* recovery = static_cast<PageRecovery*>(g_object_get_data(G_OBJECT(view), kRecoveryKey));
  if (recovery) return *recovery;
  recovery = new PageRecovery;
  // The destroy callback makes the view the owner. The returned reference therefore holds as long
  // as the view does, and must not be kept beyond it.
  g_object_set_data_full(G_OBJECT(view), kRecoveryKey, recovery,
                         [](gpointer data) { delete static_cast<PageRecovery*>(data); });
  return *recovery;
}

// A page that keeps crashing is not reloaded for ever: the user decides.
void ask_to_reload(GtkWindow* window, WebKitWebView* view) {
  // The dialog goes with its parent window, so closing the window leaves no orphaned question
  // behind.
  GtkWidget* box = gtk_message_dialog_new(window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                          "The viewer stopped working again");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(box), "%s",
      "Its page crashed twice within a minute. Reload it to get your tabs and bookmark edits back, or close "
      "the window.");
  gtk_window_set_title(GTK_WINDOW(box), std::string(config::kProductName).c_str());
  gtk_dialog_add_button(GTK_DIALOG(box), "_Close Window", GTK_RESPONSE_CLOSE);
  gtk_dialog_add_button(GTK_DIALOG(box), "_Reload", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_ACCEPT);
  // The view is held until the answer: the window may go meanwhile.
  g_signal_connect_data(box, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
                          auto* held = static_cast<WebKitWebView*>(data);
                          guarded("crash answer", [&] {
                            // For a view that no longer sits in a window, GTK returns the topmost
                            // widget it has, possibly the view itself. Hence the GTK_IS_WINDOW
                            // test before anything is destroyed.
                            GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(held));
                            if (response == GTK_RESPONSE_CLOSE) {
                              if (GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
                            } else if (AppWindow::from_web_view(held)) {
                              // Escape or closing the box: a blank window helps no one either.
                              recovery_of(held).reload_chosen();
                              webkit_web_view_reload(held);
                            }
                          });
                          gtk_widget_destroy(GTK_WIDGET(dialog));
                        }),
                        g_object_ref(view), [](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(box));
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  guarded("web process gone", [&] {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the host ended it on purpose
    const AppWindow* window = AppWindow::from_web_view(view);
    // A view without an AppWindow has no window to show a question in, and its page is left alone.
    if (!window) return;
    // The time is in microseconds from a clock that changes to the wall clock do not move. Crashes
    // at 10 s and 40 s are 30,000,000 apart, whatever the user sets the date to in between.
    if (recovery_of(view).crashed(g_get_monotonic_time()) == PageRecovery::Step::Reload) {
      webkit_web_view_reload(view);
    } else {
      ask_to_reload(window->gtk_window(), view);
    }
  });
}

}  // namespace

void watch_page_process(AppWindow& window) {
  recovery_of(window.web_view());
  // No user data is passed: the handler looks the window up from the view, so no AppWindow pointer
  // can go stale in the connection.
  g_signal_connect(window.web_view(), "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
}

// The look-up lambda keeps a reference to `windows`, so the registry must outlive the handlers in
// `routes`.
void add_recovery_operations(RouteTable& routes, const WindowRegistry& windows) {
  add_recovery_routes<AppWindow>(
      routes, [&windows](std::string_view label) { return windows.find(label); },
      [](AppWindow& window) -> PageRecovery& { return recovery_of(window.web_view()); });
}

}  // namespace velira
