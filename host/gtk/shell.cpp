/*
 * Starts the application, keeps its windows and web context, and handles later launches. run()
 * reads the arguments, fills the command table, creates the configuration and enters GTK's loop,
 * where a launch arrives as a command-line signal. The first one creates the web context and then
 * the windows; a later one is delivered to the running instance, which takes over its file paths.
 * Events go out as a script run in each window's page.
 */
#include "host/gtk/shell.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "host/core/paths_from_args.h"
#include "host/core/save_pdf.h"
#include "host/core/utf8.h"
#include "host/gtk/about_command.h"
#include "host/gtk/app_window.h"
#include "host/gtk/automation.h"
#include "host/gtk/bridge.h"
#include "host/gtk/operations.h"
#include "host/gtk/schemes.h"

namespace velira {

namespace {

// std::exit destroys static objects but does not unwind the stack, so the callers' locals are not
// destroyed.
[[noreturn]] void fatal(const std::string& what) {
  std::fprintf(stderr, "velira-pdf: error while building the application: %s\n", what.c_str());
  std::exit(EXIT_FAILURE);
}

// Joins `base` and the application identifier: /home/ann/.local/share gives a folder of that name
// inside it. GLib allocates the path, hence the copy and g_free.
std::string data_folder(const char* base) {
  gchar* path = g_build_filename(base, std::string(config::kIdentifier).c_str(), nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

// Arguments as UTF-8 text; one that is not (a file name in a legacy
// encoding) cannot travel to the page and is left out with a warning.
std::vector<std::string> utf8_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    if (is_utf8(argv[i])) {
      arguments.emplace_back(argv[i]);
    } else {
      std::fprintf(stderr, "velira-pdf: ignoring an argument that is not UTF-8 text\n");
    }
  }
  return arguments;
}

}  // namespace

// The Bridge receives the Shell while it is still being built and app_ is not set yet, so its
// constructor may keep the reference but not use the application.
Shell::Shell(config::Context context, PendingFiles& pending, CommandTable& commands, ShellOptions options)
    : context_(context), pending_(pending), options_(options),
      bridge_(std::make_unique<Bridge>(*this, commands)) {
  // The identifier is what the single-instance service recognises other
  // launches of the application by.
  app_ = gtk_application_new(std::string(config::kIdentifier).c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), this);
  add_show_about_command(commands, *this);
  register_operations(*this, *bridge_);
}

Shell::~Shell() {
  // Null if start() never ran, as in a process that merely handed its command line to a running
  // instance.
  if (web_context_) g_object_unref(web_context_);
  g_object_unref(app_);
}

int Shell::run(int argc, char** argv) { return g_application_run(G_APPLICATION(app_), argc, argv); }

// Runs in the primary instance for its own launch and for those of other processes. The returned
// value becomes the exit status of the launch concerned.
int Shell::on_command_line(GApplication*, GApplicationCommandLine* command_line, Shell* self) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  const auto arguments = utf8_arguments(argc, argv);
  g_strfreev(argv);
  if (g_application_command_line_get_is_remote(command_line)) {
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    self->on_second_instance(arguments, cwd ? cwd : "");
  } else {
    // The paths of this first launch are not passed on here: run() has already put them in the
    // pending files.
    self->start();
  }
  return EXIT_SUCCESS;
}

void Shell::create_web_context() {
  // A persistent profile, so local storage (the view history) survives restarts.
  const std::string data = data_folder(g_get_user_data_dir());
  const std::string cache = data_folder(g_get_user_cache_dir());
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  // The context holds its own reference to the manager, so this one can go.
  g_object_unref(manager);
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Comes before any window exists, so a page's first load already finds its scheme registered.
  register_schemes(*this, web_context_);
  if (options_.automation) allow_automation(*this, web_context_);
}

void Shell::start() {
  // The web context doubles as the mark that start() has run: a repeated local launch creates
  // nothing twice.
  if (web_context_) return;
  create_web_context();
  for (const auto* settings : {&config::main_window(), &config::about_window()}) {
    // Windows not marked created_at_start are left for later. For the others a null result, which
    // includes a label already in use, ends the program.
    if (settings->created_at_start && !create_window(*settings)) fatal("cannot create the window " + settings->label);
  }
}

void Shell::on_second_instance(const std::vector<std::string>& arguments, const std::string&) {
  // The working directory is not used: a relative path refers to this
  // instance's working directory.
  if (AppWindow* main = find_window(config::main_window().label)) main->restore_and_focus();
  const auto paths = paths_from_args(arguments);
  if (paths.empty()) return;
  // Stored before the event goes out, so a page that responds by asking for the pending files
  // finds them there.
  pending_.append(paths);
  emit("open-file", paths);
}

AppWindow* Shell::find_window(std::string_view label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

AppWindow* Shell::create_window(const config::WindowSettings& settings) {
  // A label names at most one window. A duplicate request gets null and leaves the existing window
  // untouched.
  if (find_window(settings.label)) return nullptr;
  AppWindow* window = AppWindow::create(*this, settings);
  windows_.emplace(settings.label, window);
  return window;
}

// Removes the entry without deleting the window. It has to happen before the window is gone, or
// find_window and emit would follow a dangling pointer.
void Shell::forget_window(const std::string& label) { windows_.erase(label); }

void Shell::emit(std::string_view event, const nlohmann::json& payload) {
  // The && makes this a no-op in a page that has not defined the function yet. dump() quotes and
  // escapes both values, so open-file with one path becomes ("open-file", ["/tmp/a.pdf"]). It
  // throws on text that is not UTF-8, which utf8_arguments keeps out of the paths.
  const std::string script = "window.__veliraHostEmit && window.__veliraHostEmit(" +
                             nlohmann::json(event).dump() + ", " + payload.dump() + ");";
  for (const auto& [label, window] : windows_) {
    // The length -1 means the script is null-terminated. Without a callback nobody waits for the
    // result or hears of a script error.
    webkit_web_view_evaluate_javascript(window->web_view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

void run(int argc, char** argv) {
  const auto arguments = utf8_arguments(argc, argv);
  ShellOptions options;
  // Starts at 1 to skip the program name.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--automation") options.automation = true;
    if (arguments[i] == "--devtools") options.developer_extras = true;
  }

  // Launch paths wait for the page; a later launch hands its own over instead.
  static PendingFiles pending(paths_from_args(arguments));
  static CommandTable commands;
  add_pending_files_command(commands, pending);
  add_save_pdf_command(commands);

  std::optional<config::Context> context;
  try {
    context.emplace(config::create_context());
  } catch (const std::exception& error) {
    fatal(std::string("the configuration cannot be created: ") + error.what());
  }

  // Reports a missing display by its return value, where gtk_init would end the program with its
  // own message. It also removes the options GTK recognises from argc and argv, so shell.run gets
  // the shortened list.
  if (!gtk_init_check(&argc, &argv)) fatal("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
  Shell shell(*context, pending, commands, options);
  // The process ends here without returning, so `shell` is not destroyed, while the static tables
  // are, during exit.
  std::exit(shell.run(argc, argv));
}

}  // namespace velira
