// The native dialogs: message and confirm boxes, Open and Save.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/dialog_requests.h"
#include "host/core/file_filter.h"
#include "host/core/turn_queue.h"
#include "host/gtk/guarded.h"
#include "host/gtk/owned.h"
#include "host/gtk/routes.h"

namespace velira {

namespace {

using nlohmann::json;

// ---- message and confirm

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return GTK_MESSAGE_WARNING;
    case MessageKind::Error: return GTK_MESSAGE_ERROR;
    default: return GTK_MESSAGE_INFO;
  }
}

struct MessageButton {
  const char* label;
  int response;
  MessageChoice choice;
};

// A box's buttons, in the order they are laid out, and the one Return presses.
struct ButtonLayout {
  std::vector<MessageButton> buttons;
  int default_response;
};

ButtonLayout button_layout(MessageButtons set) {
  switch (set) {
    case MessageButtons::OkCancel:
      return {{{"_Cancel", GTK_RESPONSE_CANCEL, MessageChoice::Cancel}, {"_OK", GTK_RESPONSE_OK, MessageChoice::Ok}},
              GTK_RESPONSE_OK};
    case MessageButtons::SaveDiscardCancel:
      return {{{"Do_n't Save", GTK_RESPONSE_REJECT, MessageChoice::Discard},
               {"_Cancel", GTK_RESPONSE_CANCEL, MessageChoice::Cancel},
               {"_Save", GTK_RESPONSE_ACCEPT, MessageChoice::Save}},
              GTK_RESPONSE_ACCEPT};
    default:
      return {{{"_OK", GTK_RESPONSE_OK, MessageChoice::Ok}}, GTK_RESPONSE_OK};
  }
}

// One box's answer: the button pressed, or cancel when the box goes
// without one (its window closed, or it never got its turn).
struct MessageReply {
  ReplyPtr reply;
  MessageButtons buttons;
  TurnQueue::Finish finish;

  void give(int response) {
    MessageChoice choice = MessageChoice::Cancel;
    for (const auto& button : button_layout(buttons).buttons) {
      if (button.response == response) choice = button.choice;
    }
    if (reply) std::exchange(reply, nullptr)->resolve(message_answer(buttons, choice));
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

void present_message(GtkWindow* parent, const MessageRequest& request, std::unique_ptr<MessageReply> answer) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             message_type(request.kind), GTK_BUTTONS_NONE, "%s", request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  const ButtonLayout layout = button_layout(request.buttons);
  for (const auto& button : layout.buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), button.label, button.response);
  // Return gives the first answer (OK, Save); Escape or closing the box cancels.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), layout.default_response);
  if (GtkWidget* first = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), layout.default_response)) {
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
  auto request = message_request(call.args);
  if (!request) {
    reply->reject(request.error().message);
    return;
  }
  // Boxes a page asks for while one is shown wait their turn, one modal
  // box at a time instead of a stack of them.
  auto answer = std::make_shared<std::unique_ptr<MessageReply>>(
      std::make_unique<MessageReply>(MessageReply{std::move(reply), request->buttons, {}}));
  GtkWindow* parent = caller.gtk_window();
  message_queue(parent).push({
      [parent, shown = std::move(*request), answer](TurnQueue::Finish finish) {
        (*answer)->finish = std::move(finish);
        present_message(parent, shown, std::move(*answer));
      },
      [answer] { (*answer)->give(GTK_RESPONSE_CANCEL); },
  });
}

// ---- open and save

struct FileDialog {
  ReplyPtr reply;
  FileDialogRequest request;
  PathGrants* grants = nullptr;  // what the user picks becomes readable (and, saving, writable)
};

// Matched without regard to case.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& filter : filters) {
    const auto file_filter = GRef<GtkFileFilter>::adopt(GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new())));
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(file_filter.get(), extension_pattern(extension).c_str());
    }
    gtk_file_filter_set_name(file_filter.get(), filter.name.c_str());
    gtk_file_chooser_add_filter(chooser, file_filter.get());
  }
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

void apply_default_path(GtkFileChooser* chooser, const DefaultPath& path, bool save) {
  if (path.absolute.empty()) return;
  const DialogStart start =
      dialog_start(save, path.given.find('/') != std::string::npos, path.is_folder, path.exists);
  const GChars folder(g_path_get_dirname(path.absolute.c_str()));
  const GChars name(g_path_get_basename(path.absolute.c_str()));
  if (start.folder == DialogStart::Folder::Path) gtk_file_chooser_set_current_folder(chooser, path.absolute.c_str());
  if (start.folder == DialogStart::Folder::Parent) gtk_file_chooser_set_current_folder(chooser, folder.get());
  if (start.name == DialogStart::Name::Propose) gtk_file_chooser_set_current_name(chooser, name.get());
  if (start.name == DialogStart::Name::Select) gtk_file_chooser_set_filename(chooser, path.absolute.c_str());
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
    if (dialog->request.save) {
      dialog->grants->grant_write(picked);
    } else {
      dialog->grants->grant_read(picked);
    }
    answer = file_dialog_answer(dialog->request, picked);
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
  auto request = file_dialog_request(call.args, save);
  if (!request) {
    reply->reject(request.error().message);
    return;
  }
  const GtkFileChooserAction action = save                 ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                           : GTK_FILE_CHOOSER_ACTION_OPEN;
  // The platform's own dialog: GTK's, or the desktop portal's where GTK is
  // set to use portals (GTK_USE_PORTAL=1, sandboxes).
  auto dialog = GRef<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      request->title.c_str(), caller.gtk_window(), action, save ? "_Save" : "_Open", "_Cancel"));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  add_filters(chooser, request->filters);
  gtk_file_chooser_set_select_multiple(chooser, request->multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const std::string default_path = request->default_path;
  // The dialog keeps this reference until finish_file_dialog.
  GtkFileChooserNative* native = dialog.release();
  g_object_set_data_full(G_OBJECT(native), kDialogKey, new FileDialog{std::move(reply), std::move(*request), &grants},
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
