// The URL opener: addresses go to the desktop's default handler.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "host/core/outside_links.h"
#include "host/gtk/guarded.h"
#include "host/gtk/owned.h"
#include "host/gtk/routes.h"

namespace velira {

namespace {


// Hands `uri` to the desktop's default handler for its scheme or type; the
// reply comes when the handler has been started (or could not be).
void launch(AppWindow& caller, const std::string& uri, ReplyPtr reply) {
  const auto context = GRef<GdkAppLaunchContext>::adopt(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(caller.gtk_window()))));
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ReplyPtr> answer(static_cast<ReplyPtr*>(data));
        guarded("opener answer", [&] {
          GError* raw = nullptr;
          const bool launched = g_app_info_launch_default_for_uri_finish(result, &raw);
          const GErrorPtr error(raw);
          if (launched) {
            (*answer)->resolve(nullptr);
          } else {
            (*answer)->reject(error ? error->message : "the address could not be opened");
          }
        });
      },
      new ReplyPtr(std::move(reply)));
}

void open_url(AppWindow& caller, const Call& call, ReplyPtr reply) {
  auto url = outside_link_from_args(call.args);
  if (!url) {
    reply->reject(url.error().message);
    return;
  }
  launch(caller, *url, std::move(reply));
}

}  // namespace

void add_opener_operations(RouteTable& routes, const WindowRegistry& windows) {
  add_window_route(routes, windows, "opener.open_url", open_url);
}

}  // namespace velira
