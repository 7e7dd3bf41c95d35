#include "host/gtk/opener.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "config/permissions.h"
#include "host/gtk/app_window.h"
#include "host/gtk/bridge.h"

namespace velira {

namespace {

using nlohmann::json;

// Hands `uri` to the desktop's default handler for its scheme or type; the
// reply comes when the handler has been started (or could not be).
void launch(AppWindow& caller, const std::string& uri, ReplyPtr reply) {
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(caller.gtk_window())));
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ReplyPtr> answer(static_cast<ReplyPtr*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
          (*answer)->resolve(nullptr);
        } else {
          (*answer)->reject(error->message);
          g_error_free(error);
        }
      },
      new ReplyPtr(std::move(reply)));
  g_object_unref(context);
}

void open_url(AppWindow& caller, const json& args, ReplyPtr reply) {
  const auto it = args.find("url");
  const std::string url = it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
  if (!config::url_in_opener_scope(url)) {
    reply->reject("Not allowed to open url " + (it != args.end() && !it->is_string() ? it->dump() : url));
    return;
  }
  launch(caller, url, std::move(reply));
}

void open_path(AppWindow& caller, const json& args, ReplyPtr reply) {
  const auto it = args.find("path");
  if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    reply->reject("opener.open_path: path must be a non-empty string");
    return;
  }
  GFile* file = g_file_new_for_path(it->get_ref<const std::string&>().c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  launch(caller, uri, std::move(reply));
  g_free(uri);
}

}  // namespace

void register_opener_operations(Bridge& bridge) {
  bridge.add_operation("opener.open_url", open_url);
  bridge.add_operation("opener.open_path", open_path);
}

}  // namespace velira
