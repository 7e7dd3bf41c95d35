#include "host/gtk/about_command.h"

#include <future>

#include "config/app_config.h"
#include "host/gtk/app_window.h"
#include "host/gtk/shell.h"

namespace velira {

namespace {

struct AboutTask {
  Shell* shell;
  ReplyPtr reply;
};

// On the event loop: focus the About window, or create it. A creation the
// shell refuses (two calls racing) leaves the one window that exists.
void focus_or_create(Shell& shell) {
  if (AppWindow* about = shell.find_window(config::about_window().label)) {
    about->focus();
  } else {
    shell.create_window(config::about_window());
  }
}

void run_task(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto& about = *static_cast<AboutTask*>(data);
  std::promise<void> done;
  struct Request {
    Shell* shell;
    std::promise<void>* done;
  } request{about.shell, &done};
  g_main_context_invoke(nullptr, [](gpointer pending) -> gboolean {
    auto& asked = *static_cast<Request*>(pending);
    focus_or_create(*asked.shell);
    asked.done->set_value();
    return G_SOURCE_REMOVE;
  }, &request);
  // The reply waits until the window exists (or the request was dropped).
  done.get_future().wait();
  about.reply->resolve(nullptr);
  g_task_return_boolean(task, TRUE);
}

}  // namespace

void add_show_about_command(CommandTable& commands, Shell& shell) {
  commands.add("show_about", [&shell](const CommandRequest&, ReplyPtr reply) {
    GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
    g_task_set_task_data(task, new AboutTask{&shell, std::move(reply)},
                         [](gpointer data) { delete static_cast<AboutTask*>(data); });
    g_task_run_in_thread(task, run_task);
    g_object_unref(task);
  });
}

}  // namespace velira
