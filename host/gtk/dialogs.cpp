#include "host/gtk/dialogs.h"

#include <memory>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "host/core/file_filter.h"
#include "host/gtk/app_window.h"
#include "host/gtk/bridge.h"

namespace velira {

namespace {

using nlohmann::json;

// A string argument: absent or null gives `fallback`; any other non-string
// is an error the page hears of.
std::optional<std::string> string_arg(const json& args, const char* name, std::string fallback = {}) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return fallback;
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<bool> bool_arg(const json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return false;
  if (!it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// ---- message and confirm

std::optional<GtkMessageType> message_type(const std::string& kind) {
  if (kind.empty() || kind == "info") return GTK_MESSAGE_INFO;
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return std::nullopt;
}

void show_message(AppWindow& caller, const json& args, ReplyPtr reply) {
  const auto text = string_arg(args, "text");
  const auto title = string_arg(args, "title");
  const auto kind = string_arg(args, "kind");
  const auto buttons = string_arg(args, "buttons", "ok");
  if (!text || !title || !kind || !buttons) {
    reply->reject("dialog.message: text, title, kind and buttons must be strings");
    return;
  }
  const auto type = message_type(*kind);
  if (!type) {
    reply->reject("dialog.message: unknown kind " + *kind + " (info, warning or error)");
    return;
  }
  const bool confirm = *buttons == "ok_cancel";
  if (!confirm && *buttons != "ok") {
    reply->reject("dialog.message: unknown buttons " + *buttons + " (ok or ok_cancel)");
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(caller.gtk_window(),
                                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             *type, confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                             text->c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title->empty() ? std::string(config::kProductName).c_str()
                                                          : title->c_str());
  // Return answers OK, Escape (or closing the box) Cancel.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)) {
    gtk_widget_grab_focus(ok);
  }
  g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* box, int response, ReplyPtr* answer) {
                          (*answer)->resolve(response == GTK_RESPONSE_OK);
                          gtk_widget_destroy(GTK_WIDGET(box));
                        }),
                        new ReplyPtr(std::move(reply)),
                        [](gpointer data, GClosure*) { delete static_cast<ReplyPtr*>(data); }, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

// ---- open and save

struct FileDialog {
  ReplyPtr reply;
  bool multiple = false;
};

// Filters: [{ name, extensions: [...] }], matched without regard to case.
bool add_filters(GtkFileChooser* chooser, const json& args) {
  const auto it = args.find("filters");
  if (it == args.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  for (const auto& filter : *it) {
    if (!filter.is_object()) return false;
    const auto extensions = filter.find("extensions");
    if (extensions == filter.end() || !extensions->is_array()) return false;
    std::string shown;
    GtkFileFilter* file_filter = gtk_file_filter_new();
    g_object_ref_sink(file_filter);
    for (const auto& extension : *extensions) {
      if (!extension.is_string()) {
        g_object_unref(file_filter);
        return false;
      }
      const std::string pattern = extension_pattern(extension.get<std::string>());
      if (pattern.empty()) continue;
      gtk_file_filter_add_pattern(file_filter, pattern.c_str());
      shown += (shown.empty() ? "*." : ", *.") + extension.get<std::string>();
    }
    const auto name = string_arg(filter, "name", shown);
    if (!name) {
      g_object_unref(file_filter);
      return false;
    }
    gtk_file_filter_set_name(file_filter, name->c_str());
    gtk_file_chooser_add_filter(chooser, file_filter);
    g_object_unref(file_filter);
  }
  return true;
}

// A folder opens there; a file path opens its folder and, in the Save
// dialog, proposes its name (selects it in the Open dialog); a bare name
// is proposed in the Save dialog. Relative paths start at the working
// directory.
void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool save) {
  if (path.empty()) return;
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* absolute = g_file_get_path(file);
  g_object_unref(file);
  if (!absolute) return;
  if (g_file_test(absolute, G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, absolute);
  } else {
    gchar* folder = g_path_get_dirname(absolute);
    gchar* name = g_path_get_basename(absolute);
    if (path.find('/') != std::string::npos) gtk_file_chooser_set_current_folder(chooser, folder);
    if (save) {
      gtk_file_chooser_set_current_name(chooser, name);
    } else if (g_file_test(absolute, G_FILE_TEST_EXISTS)) {
      gtk_file_chooser_set_filename(chooser, absolute);
    }
    g_free(folder);
    g_free(name);
  }
  g_free(absolute);
}

constexpr char kDialogKey[] = "velira-file-dialog";

// Answers the page once and lets the dialog go.
void finish_file_dialog(GtkNativeDialog* native, const json& answer) {
  std::unique_ptr<FileDialog> dialog(static_cast<FileDialog*>(g_object_steal_data(G_OBJECT(native), kDialogKey)));
  if (!dialog) return;
  dialog->reply->resolve(answer);
  g_object_unref(native);  // the reference show_file_dialog kept
}

void on_file_response(GtkNativeDialog* native, int response, gpointer) {
  const auto* dialog = static_cast<const FileDialog*>(g_object_get_data(G_OBJECT(native), kDialogKey));
  if (!dialog) return;
  json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    json paths = json::array();
    for (GSList* item = names; item; item = item->next) {
      const char* name = static_cast<const char*>(item->data);
      if (g_utf8_validate(name, -1, nullptr)) paths.push_back(name);
    }
    g_slist_free_full(names, g_free);
    if (dialog->multiple) {
      answer = paths.empty() ? json(nullptr) : paths;
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  finish_file_dialog(native, answer);
}

// A window that goes away takes its file dialog with it (the page that
// asked is gone; a dialog left behind would stay modal over nothing).
void on_parent_destroyed(GtkWidget*, gpointer native) {
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(native));
  finish_file_dialog(GTK_NATIVE_DIALOG(native), nullptr);
}

void show_file_dialog(AppWindow& caller, const json& args, ReplyPtr reply, bool save) {
  const char* op = save ? "dialog.save" : "dialog.open";
  const auto multiple = bool_arg(args, "multiple");
  const auto directory = bool_arg(args, "directory");
  const auto default_path = string_arg(args, "defaultPath");
  const auto title = string_arg(args, "title");
  if (!multiple || !directory || !default_path || !title) {
    reply->reject(std::string(op) + ": multiple and directory must be true or false, defaultPath and title strings");
    return;
  }
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : *directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                   : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* default_title = save ? "Save As" : *directory ? "Open Folder" : "Open";
  // The platform's own dialog: GTK's, or the desktop portal's where GTK is
  // set to use portals (GTK_USE_PORTAL=1, sandboxes).
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title->empty() ? default_title : title->c_str(), caller.gtk_window(), action, save ? "_Save" : "_Open",
      "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  if (!add_filters(chooser, args)) {
    g_object_unref(native);
    reply->reject(std::string(op) + ": filters must be a list of { name, extensions: [strings] }");
    return;
  }
  const bool several = !save && *multiple;
  gtk_file_chooser_set_select_multiple(chooser, several);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  apply_default_path(chooser, *default_path, save);
  g_object_set_data_full(G_OBJECT(native), kDialogKey, new FileDialog{std::move(reply), several},
                         [](gpointer data) { delete static_cast<FileDialog*>(data); });
  g_signal_connect(native, "response", G_CALLBACK(on_file_response), nullptr);
  // Disconnected by itself when the dialog goes.
  g_signal_connect_object(caller.gtk_window(), "destroy", G_CALLBACK(on_parent_destroyed), native, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

void register_dialog_operations(Bridge& bridge) {
  bridge.add_operation("dialog.message", show_message);
  bridge.add_operation("dialog.open", [](AppWindow& caller, const json& args, ReplyPtr reply) {
    show_file_dialog(caller, args, std::move(reply), false);
  });
  bridge.add_operation("dialog.save", [](AppWindow& caller, const json& args, ReplyPtr reply) {
    show_file_dialog(caller, args, std::move(reply), true);
  });
}

}  // namespace velira
