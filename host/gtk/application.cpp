#include "host/gtk/application.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "host/core/app_context.h"
#include "host/core/info_options.h"
#include "host/core/launch_options.h"
#include "host/core/local_files.h"
#include "host/core/pending_files.h"
#include "host/core/profile_folder.h"
#include "host/gtk/automation.h"
#include "host/gtk/bridge.h"
#include "host/gtk/color_scheme.h"
#include "host/gtk/drag_drop.h"
#include "host/gtk/guarded.h"
#include "host/gtk/hand_over.h"
#include "host/gtk/hardware_acceleration.h"
#include "host/gtk/owned.h"
#include "host/gtk/page_recovery.h"
#include "host/gtk/pinch_zoom.h"
#include "host/gtk/routes.h"
#include "host/gtk/schemes.h"
#include "host/gtk/web_process_sandbox.h"
#include "host/gtk/window_registry.h"

namespace velira {

namespace {

// What every window gets besides its web view: dropped files (which become
// readable), touchpad pinches for the page's zoom, a page brought back after
// its web process died, and under automation the tests' hooks.
std::vector<WindowAttachment> window_attachments(PathGrants& grants, bool automation) {
  std::vector<WindowAttachment> attachments{
      [&grants](AppWindow& window, WebKitUserContentManager*) { take_file_drops(window, grants); },
      [](AppWindow& window, WebKitUserContentManager*) {
        forward_pinch_gestures(window.gtk_window(), window.web_view());
      },
      [](AppWindow& window, WebKitUserContentManager*) { watch_page_process(window); },
  };
  if (automation) {
    attachments.emplace_back([](AppWindow& window, WebKitUserContentManager* scripts) {
      add_automation_scripts(window.web_view(), scripts);
    });
  }
  return attachments;
}

[[noreturn]] void fatal(const std::string& what) {
  std::fprintf(stderr, "velira-pdf: error while building the application: %s\n", what.c_str());
  std::exit(EXIT_FAILURE);
}

class Application {
 public:
  Application(const Context& context, std::vector<std::string> first_paths, HostOptions options)
      : context_(context),
        options_(options),
        pending_(first_paths),
        // The identifier is what the single-instance service recognises
        // other launches of the application by.
        app_(GRef<GtkApplication>::adopt(
            gtk_application_new(std::string(config::kIdentifier).c_str(), G_APPLICATION_HANDLES_COMMAND_LINE))),
        windows_(WindowEnvironment{app_.get(), nullptr, options.automation, options.developer_extras,
                                   window_attachments(grants_, options.automation)}) {
    grants_.grant_read(first_paths);
    register_routes(routes_, RouteContext{windows_, pending_, grants_, held_, options.automation});
    g_signal_connect(app_.get(), "command-line", G_CALLBACK(on_command_line), this);
  }

  int run(int argc, char** argv) { return g_application_run(G_APPLICATION(app_.get()), argc, argv); }

 private:
  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, Application* self) {
    guarded("command line", [&] {
      if (!g_application_command_line_get_is_remote(command_line)) {
        self->start();
        return;
      }
      int argc = 0;
      const GUniquePtr<gchar*> argv(g_application_command_line_get_arguments(command_line, &argc));
      const auto arguments = launch_arguments(argc, argv.get());
      const gchar* cwd = g_application_command_line_get_cwd(command_line);
      self->on_later_launch(arguments, cwd ? cwd : "");
    });
    return EXIT_SUCCESS;
  }

  void start() {
    if (web_context_) return;
    // Before the first window, so that it opens light or dark already.
    color_scheme_ = std::make_unique<DesktopColorScheme>();
    // A persistent profile, so local storage (the view history) survives restarts.
    const auto folders = profile_folders();
    if (!folders) fatal(folders.error().message);
    const auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", folders->data.c_str(), "base-cache-directory", folders->cache.c_str(), nullptr));
    web_context_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    WebKitWebContext* web = web_context_.get();
    webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    sandbox_web_processes(web);
    register_scheme(web, config::kAppScheme, app_assets_scheme(context_.bundle));
    register_scheme(web, config::kCommandScheme, bridge_scheme(routes_));
    register_scheme(web, config::kLocalFileScheme, local_files_scheme(grants_, held_));
    if (options_.automation) allow_automation(windows_, web);
    windows_.set_web_context(web);
    for (const auto* settings : {&config::main_window(), &config::about_window()}) {
      if (settings->created_at_start && !windows_.open(*settings)) fatal("cannot create the window " + settings->label);
    }
  }

  // A later launch: its paths are made absolute against its own working
  // directory, granted, queued and sent to the pages. With the main window
  // closed (the About window kept the program running) a new one opens and
  // takes the queued paths as it starts, as the first one did.
  void on_later_launch(const std::vector<std::string>& arguments, const std::string& working_directory) {
    const auto paths = launch_paths(arguments, working_directory);
    if (!paths.empty()) {
      grants_.grant_read(paths);
      pending_.append(paths);
    }
    AppWindow* main = windows_.find(config::main_window().label);
    if (!main) {
      if (!windows_.open(config::main_window())) g_warning("a later launch could not open the main window again");
      return;
    }
    main->restore_and_focus();
    if (!paths.empty()) windows_.emit("open-file", paths);
  }

  const Context& context_;
  HostOptions options_;
  PendingFiles pending_;
  PathGrants grants_;
  HeldVersions held_;
  RouteTable routes_;
  GRef<GtkApplication> app_;
  WindowRegistry windows_;
  GRef<WebKitWebContext> web_context_;
  std::unique_ptr<DesktopColorScheme> color_scheme_;
};

// Without a display only a later launch can go on: it hands its arguments
// to the running instance, which needs no display here. Returns when this
// process would have to be the first instance.
void hand_over_without_display(int argc, char** argv) {
  if (const auto status = hand_over_to_running_instance(argc, argv)) std::exit(*status);
}

}  // namespace

void run(int argc, char** argv) {
  const auto arguments = launch_arguments(argc, argv);
  // Before the display and the single-instance service: a running window
  // is left alone. (The launcher answers these first; this is for the host
  // started on its own.)
  if (const auto answer = info_answer(arguments)) {
    std::fputs(answer->c_str(), stdout);
    std::exit(std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
  }
  const HostOptions options = host_options(arguments);

  // The window's class (WM_CLASS on X11, the app id on Wayland) is the
  // application identifier, as is the desktop entry's name, so that docks
  // and task bars match the window to its entry and icon.
  g_set_prgname(std::string(config::kIdentifier).c_str());
  g_set_application_name(std::string(config::kProductName).c_str());
  const GChars working_directory(g_get_current_dir());

  std::optional<Context> context;
  try {
    context.emplace(create_context());
  } catch (const std::exception& error) {
    fatal(std::string("the configuration cannot be created: ") + error.what());
  }

  choose_painter();
  if (!gtk_init_check(&argc, &argv)) {
    hand_over_without_display(argc, argv);
    fatal("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  // GTK's start-up sets the class to the name with a capital first letter.
  gdk_set_program_class(std::string(config::kIdentifier).c_str());
  // Never destroyed: the process ends inside run.
  Application application(*context, launch_paths(arguments, working_directory.get()), options);
  std::exit(application.run(argc, argv));
}

}  // namespace velira
