// The native dialogs: message and confirm boxes, Open and Save.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/app_config.h"
#include "host/core/call_args.h"
#include "host/core/file_filter.h"
#include "host/core/turn_queue.h"
#include "host/gtk/guarded.h"
#include "host/gtk/owned.h"
#include "host/gtk/routes.h"

namespace velira {

namespace {

using nlohmann::json;

// ---- message and confirm

std::optional<GtkMessageType> message_type(const std::string& kind) {
  if (kind.empty() || kind == "info") return GTK_MESSAGE_INFO;
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return std::nullopt;
}

struct MessageButton {
  const char* label;
  int response;
  const char* answer;  // what the page hears for the three-way set
};

// A box's buttons, in the order they are laid out. OK and OK/Cancel answer
// true only for OK; the unsaved-changes question answers "save", "discard"
// or "cancel".
struct MessageButtons {
  std::vector<MessageButton> buttons;
  int default_response;
  bool three_way = false;
};

std::optional<MessageButtons> message_buttons(const std::string& name) {
  if (name == "ok") return MessageButtons{{{"_OK", GTK_RESPONSE_OK, nullptr}}, GTK_RESPONSE_OK};
  if (name == "ok_cancel") {
    return MessageButtons{{{"_Cancel", GTK_RESPONSE_CANCEL, nullptr}, {"_OK", GTK_RESPONSE_OK, nullptr}},
                          GTK_RESPONSE_OK};
  }
  if (name == "save_discard_cancel") {
    return MessageButtons{{{"Do_n't Save", GTK_RESPONSE_REJECT, "discard"},
                           {"_Cancel", GTK_RESPONSE_CANCEL, "cancel"},
                           {"_Save", GTK_RESPONSE_ACCEPT, "save"}},
                          GTK_RESPONSE_ACCEPT,
                          true};
  }
  return std::nullopt;
}

// One box's answer: the button pressed, or cancel when the box goes
// without one (its window closed, or it never got its turn).
struct MessageReply {
  ReplyPtr reply;
  MessageButtons buttons;
  TurnQueue::Finish finish;

  json answer(int response) const {
    if (!buttons.three_way) return response == GTK_RESPONSE_OK;
    for (const auto& button : buttons.buttons) {
      if (button.response == response) return button.answer;
    }
    return "cancel";
  }
  void give(int response) {
    if (reply) std::exchange(reply, nullptr)->resolve(answer(response));
  }
};

// A window's boxes, shown one at a time; they go with the window, and
// those still waiting answer cancel then.
TurnQueue& message_queue(GtkWindow* window) {
  static constexpr char kKey[] = "velira-message-queue";
  auto* queue = static_cast<TurnQueue*>(g_object_get_data(G_OBJECT(window), kKey));
  if (queue) return *queue;
  queue = new TurnQueue;
  g_object_set_data_full(G_OBJECT(window), kKey, queue, [](gpointer data) { delete static_cast<TurnQueue*>(data); });
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     guarded("message queue", [&] { g_object_set_data(G_OBJECT(widget), kKey, nullptr); });
                   }),
                   nullptr);
  return *queue;
}

// Ends a box's turn from the main loop, after the box has gone for good.
void finish_later(TurnQueue::Finish finish) {
  g_idle_add(
      [](gpointer data) -> gboolean {
        const std::unique_ptr<TurnQueue::Finish> pending(static_cast<TurnQueue::Finish*>(data));
        guarded("message box turn", [&] { (*pending)(); });
        return G_SOURCE_REMOVE;
      },
      new TurnQueue::Finish(std::move(finish)));
}

void present_message(GtkWindow* parent, const std::string& text, const std::string& title, GtkMessageType type,
                     std::unique_ptr<MessageReply> answer) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? std::string(config::kProductName).c_str() : title.c_str());
  for (const auto& button : answer->buttons.buttons) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.label, button.response);
  }
  // Return gives the first answer (OK, Save); Escape or closing the box cancels.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), answer->buttons.default_response);
  if (GtkWidget* first = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), answer->buttons.default_response)) {
    gtk_widget_grab_focus(first);
  }
  MessageReply* reply = answer.release();
  g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* box, int response, MessageReply* shown) {
                          guarded("message box answer", [&] { shown->give(response); });
                          gtk_widget_destroy(GTK_WIDGET(box));
                        }),
                        reply, nullptr, GConnectFlags(0));
  // Destroyed with its window, or after an answer: the next box may come.
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, MessageReply* shown) {
                          guarded("message box gone", [&] {
                            shown->give(GTK_RESPONSE_CANCEL);
                            finish_later(std::move(shown->finish));
                          });
                        }),
                        reply, [](gpointer data, GClosure*) { delete static_cast<MessageReply*>(data); },
                        GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

void show_message(AppWindow& caller, const Call& call, ReplyPtr reply) {
  ArgReader args("dialog.message", call.args);
  const auto text = args.string("text");
  const auto title = args.string("title");
  const auto kind = args.string("kind");
  const auto buttons = args.string("buttons", "ok");
  if (!args.ok()) {
    reply->reject(args.error("text, title, kind and buttons must be strings"));
    return;
  }
  const auto type = message_type(kind);
  if (!type) {
    reply->reject(args.error("unknown kind " + kind + " (info, warning or error)"));
    return;
  }
  const auto button_set = message_buttons(buttons);
  if (!button_set) {
    reply->reject(args.error("unknown buttons " + buttons + " (ok, ok_cancel or save_discard_cancel)"));
    return;
  }
  // Boxes a page asks for while one is shown wait their turn, one modal
  // box at a time instead of a stack of them.
  auto answer = std::make_shared<std::unique_ptr<MessageReply>>(
      std::make_unique<MessageReply>(MessageReply{std::move(reply), *button_set, {}}));
  GtkWindow* parent = caller.gtk_window();
  message_queue(parent).push({
      [parent, text, title, type = *type, answer](TurnQueue::Finish finish) {
        (*answer)->finish = std::move(finish);
        present_message(parent, text, title, type, std::move(*answer));
      },
      [answer] { (*answer)->give(GTK_RESPONSE_CANCEL); },
  });
}

// ---- open and save

struct FileDialog {
  ReplyPtr reply;
  bool multiple = false;
  bool save = false;
  PathGrants* grants = nullptr;  // what the user picks becomes readable (and, saving, writable)
};

// Filters: [{ name, extensions: [...] }], matched without regard to case.
bool add_filters(GtkFileChooser* chooser, const ArgReader& args) {
  const auto* filters = args.find("filters");
  if (!filters || filters->is_null()) return true;
  if (!filters->is_array()) return false;
  for (const auto& filter : *filters) {
    if (!filter.is_object()) return false;
    const auto extensions = filter.find("extensions");
    if (extensions == filter.end() || !extensions->is_array()) return false;
    std::string shown;
    const auto file_filter = GRef<GtkFileFilter>::adopt(GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new())));
    for (const auto& extension : *extensions) {
      if (!extension.is_string()) return false;
      const std::string pattern = extension_pattern(extension.get<std::string>());
      if (pattern.empty()) continue;
      gtk_file_filter_add_pattern(file_filter.get(), pattern.c_str());
      shown += (shown.empty() ? "*." : ", *.") + extension.get<std::string>();
    }
    ArgReader fields("dialog", filter);
    const auto name = fields.string("name", shown);
    if (!fields.ok()) return false;
    gtk_file_filter_set_name(file_filter.get(), name.c_str());
    gtk_file_chooser_add_filter(chooser, file_filter.get());
  }
  return true;
}

// What the file system says about a default path. Finding out can block (a
// hung network mount), so a worker thread asks.
struct DefaultPath {
  std::string given;
  std::string absolute;  // empty when the path names nothing usable
  bool is_folder = false;
  bool exists = false;
};

void probe_default_path(DefaultPath& path) {
  const auto file = GRef<GFile>::adopt(g_file_new_for_path(path.given.c_str()));
  const GChars absolute(g_file_get_path(file.get()));
  if (!absolute) return;
  path.absolute = absolute.get();
  path.is_folder = g_file_test(absolute.get(), G_FILE_TEST_IS_DIR);
  path.exists = path.is_folder || g_file_test(absolute.get(), G_FILE_TEST_EXISTS);
}

// A folder opens there; a file path opens its folder and, in the Save
// dialog, proposes its name (selects it in the Open dialog); a bare name
// is proposed in the Save dialog. Relative paths start at the working
// directory.
void apply_default_path(GtkFileChooser* chooser, const DefaultPath& path, bool save) {
  if (path.absolute.empty()) return;
  if (path.is_folder) {
    gtk_file_chooser_set_current_folder(chooser, path.absolute.c_str());
    return;
  }
  const GChars folder(g_path_get_dirname(path.absolute.c_str()));
  const GChars name(g_path_get_basename(path.absolute.c_str()));
  if (path.given.find('/') != std::string::npos) gtk_file_chooser_set_current_folder(chooser, folder.get());
  if (save) {
    gtk_file_chooser_set_current_name(chooser, name.get());
  } else if (path.exists) {
    gtk_file_chooser_set_filename(chooser, path.absolute.c_str());
  }
}

constexpr char kDialogKey[] = "velira-file-dialog";

// Answers the page once and lets the dialog go.
void finish_file_dialog(GtkNativeDialog* native, const json& answer) {
  std::unique_ptr<FileDialog> dialog(static_cast<FileDialog*>(g_object_steal_data(G_OBJECT(native), kDialogKey)));
  if (!dialog) return;
  const auto kept = GRef<GtkNativeDialog>::adopt(native);  // the reference show_file_dialog handed over
  dialog->reply->resolve(answer);
}

void answer_file_dialog(GtkNativeDialog* native, int response) {
  const auto* dialog = static_cast<const FileDialog*>(g_object_get_data(G_OBJECT(native), kDialogKey));
  if (!dialog) return;
  json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The list's own cells and, one by one, the names in them.
    const GUniquePtr<GSList> names(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native)));
    std::vector<std::string> picked;
    for (GSList* item = names.get(); item; item = item->next) {
      const GChars name(static_cast<gchar*>(item->data));
      if (g_utf8_validate(name.get(), -1, nullptr)) picked.emplace_back(name.get());
    }
    if (dialog->save) {
      dialog->grants->grant_write(picked);
    } else {
      dialog->grants->grant_read(picked);
    }
    const json paths = picked;
    if (dialog->multiple) {
      answer = paths.empty() ? json(nullptr) : paths;
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  finish_file_dialog(native, answer);
}

void on_file_response(GtkNativeDialog* native, int response, gpointer) {
  guarded("file dialog answer", [&] { answer_file_dialog(native, response); });
}

// A window that goes away takes its file dialog with it (the page that
// asked is gone; a dialog left behind would stay modal over nothing).
void on_parent_destroyed(GtkWidget*, gpointer native) {
  guarded("file dialog parent", [native] {
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(native));
    finish_file_dialog(GTK_NATIVE_DIALOG(native), nullptr);
  });
}

void show_file_dialog(AppWindow& caller, const Call& call, ReplyPtr reply, bool save, PathGrants& grants) {
  ArgReader args(save ? "dialog.save" : "dialog.open", call.args);
  const bool multiple = args.boolean("multiple");
  const bool directory = args.boolean("directory");
  const auto default_path = args.string("defaultPath");
  const auto title = args.string("title");
  if (!args.ok()) {
    reply->reject(args.error("multiple and directory must be true or false, defaultPath and title strings"));
    return;
  }
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* default_title = save ? "Save As" : directory ? "Open Folder" : "Open";
  // The platform's own dialog: GTK's, or the desktop portal's where GTK is
  // set to use portals (GTK_USE_PORTAL=1, sandboxes).
  auto dialog = GRef<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      title.empty() ? default_title : title.c_str(), caller.gtk_window(), action, save ? "_Save" : "_Open",
      "_Cancel"));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  if (!add_filters(chooser, args)) {
    reply->reject(args.error("filters must be a list of { name, extensions: [strings] }"));
    return;
  }
  const bool several = !save && multiple;
  gtk_file_chooser_set_select_multiple(chooser, several);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // The dialog keeps this reference until finish_file_dialog.
  GtkFileChooserNative* native = dialog.release();
  g_object_set_data_full(G_OBJECT(native), kDialogKey, new FileDialog{std::move(reply), several, save, &grants},
                         [](gpointer data) { delete static_cast<FileDialog*>(data); });
  g_signal_connect(native, "response", G_CALLBACK(on_file_response), nullptr);
  // Disconnected by itself when the dialog goes.
  g_signal_connect_object(caller.gtk_window(), "destroy", G_CALLBACK(on_parent_destroyed), native, GConnectFlags(0));
  if (default_path.empty()) {
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    return;
  }
  // Shown once a worker has looked the default path up.
  struct Lookup {
    GRef<GtkFileChooserNative> dialog;
    DefaultPath path;
    bool save;
  };
  auto* lookup = new Lookup{GRef<GtkFileChooserNative>::retain(native), {default_path, {}, false, false}, save};
  const auto task = GRef<GTask>::adopt(g_task_new(nullptr, nullptr, [](GObject*, GAsyncResult* result, gpointer) {
    auto& done = *static_cast<Lookup*>(g_task_get_task_data(G_TASK(result)));
    guarded("file dialog default path", [&] {
      GtkNativeDialog* shown = GTK_NATIVE_DIALOG(done.dialog.get());
      // Its window may have gone meanwhile and taken the request with it.
      if (!g_object_get_data(G_OBJECT(shown), kDialogKey)) return;
      apply_default_path(GTK_FILE_CHOOSER(shown), done.path, done.save);
      gtk_native_dialog_show(shown);
    });
  }, nullptr));
  g_task_set_task_data(task.get(), lookup, [](gpointer data) { delete static_cast<Lookup*>(data); });
  g_task_run_in_thread(task.get(), [](GTask* running, gpointer, gpointer data, GCancellable*) {
    guarded("file dialog default path", [data] { probe_default_path(static_cast<Lookup*>(data)->path); });
    g_task_return_boolean(running, TRUE);
  });
}

}  // namespace

void add_dialog_operations(RouteTable& routes, const WindowRegistry& windows, PathGrants& grants) {
  add_window_route(routes, windows, "dialog.message", show_message);
  add_window_route(routes, windows, "dialog.open", [&grants](AppWindow& caller, const Call& call, ReplyPtr reply) {
    show_file_dialog(caller, call, std::move(reply), false, grants);
  });
  add_window_route(routes, windows, "dialog.save", [&grants](AppWindow& caller, const Call& call, ReplyPtr reply) {
    show_file_dialog(caller, call, std::move(reply), true, grants);
  });
}

}  // namespace velira
