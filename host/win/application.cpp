/*
 * Runs the program on Windows from its arguments to its exit code. run answers help and version
 * requests first, then either claims the single instance or hands its arguments to the running one
 * and leaves. The first instance sets up COM, the configuration and the WebView2 loader and gives
 * the last two to Application, which opens its windows once the web environment is ready and pumps
 * messages until the last one closes. Later launches arrive as a posted message on a separate
 * window, and their paths join the same queue and read grants as those of the first.
 */
#include "host/win/application.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "host/core/app_context.h"
#include "host/core/command_line_windows.h"
#include "host/core/info_options.h"
#include "host/core/launch_message.h"
#include "host/core/launch_options.h"
#include "host/core/held_versions.h"
#include "host/core/local_files.h"
#include "host/core/pending_files.h"
#include "host/core/profile_folder.h"
#include "host/core/utf8.h"
#include "host/core/wide_text_windows.h"
#include "host/win/app_window.h"
#include "host/win/com_object.h"
#include "host/win/console_output.h"
#include "host/win/file_drops.h"
#include "host/win/message_window.h"
#include "host/win/page_recovery.h"
#include "host/win/routes.h"
#include "host/win/serial_worker.h"
#include "host/win/single_instance.h"
#include "host/win/ui_thread.h"
#include "host/win/web_resources.h"
#include "host/win/webview2_loader.h"
#include "host/win/webview2_options.h"

namespace velira {

namespace {

constexpr UINT kLaterLaunch = WM_APP + 10;
constexpr wchar_t kLaunchWindowClass[] = L"VeliraPdfLaunches";

std::wstring wide(std::string_view text) { return wide_from_utf8(text).value_or(std::wstring()); }

// A fatal error: on standard error, and in a message box for a user who
// started the program from Explorer.
[[noreturn]] void fatal(const std::string& what) {
  std::fprintf(stderr, "velira-pdf: error while building the application: %s\n", what.c_str());
  std::fflush(stderr);
  ::MessageBoxW(nullptr, wide(what).c_str(), wide(config::kProductName).c_str(), MB_OK | MB_ICONERROR);
  std::exit(EXIT_FAILURE);
}

std::string working_directory() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    // When the buffer is large enough, the call returns the length without the terminator; when it
    // is not, the size needed including it. A folder of 300 characters returns 301 for the first
    // buffer of 260, the buffer grows to 301, and the second call returns 300, which is less and
    // ends the loop.
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0) return {};
    if (length < folder.size()) {
      folder.resize(length);
      return utf8_from_wide(folder).value_or(std::string());
    }
    folder.resize(length);
  }
}

// Holds what the windows share: routes, grants, queued paths, workers and the web environment. The
// lambdas it gives out capture its address, so the object must stay in place and outlive the
// message loop.
class Application {
 public:
  Application(const Context& context, std::vector<std::string> first_paths, HostOptions options)
      : context_(context), options_(options), pending_(first_paths) {
    // Granted here as well as queued, so that a page may read the paths it takes from pending_.
    grants_.grant_read(first_paths);
    // No window or web environment exists yet, so the routes get callbacks that look windows up
    // when called.
    register_routes(routes_,
                    CommonRouteContext{pending_, grants_, held_, options.automation,
                                       [this](Job job) { save_worker_.push(std::move(job)); },
                                       [this](Job job) { lookup_worker_.push(std::move(job)); }},
                    WindowRoutes{[this](std::string_view label) { return find(label); },
                                 [this](std::string_view event, const nlohmann::json& payload) { emit(event, payload); },
                                 [this] { show_about(); }});
  }

  // Runs the message loop until the last window is gone.
  int run(SingleInstance& instance, const WebView2Loader& loader) {
    start_ui_thread_queue();
    const HWND launches = launch_window();
    if (!launches) fatal("cannot create the window later launches reach");
    // From here a later launch can come in wherever messages are pumped, even before the first
    // window exists; on_later_launch allows for that.
    instance.listen(launches, kLaterLaunch);

    if (!loader.runtime_version()) {
      // Reported before any window: the message box's own loop still takes
      // later launches, which keep queueing files meanwhile.
      std::fprintf(stderr, "velira-pdf: error: %s\n", kMissingRuntimeText);
      std::fflush(stderr);
      ::MessageBoxW(nullptr, wide(kMissingRuntimeText).c_str(), wide(config::kProductName).c_str(),
                    MB_OK | MB_ICONERROR);
      return EXIT_FAILURE;
    }
    start(loader);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    // WM_QUIT ends the loop, and its wParam is the code on_window_closed gave to PostQuitMessage.
    return static_cast<int>(message.wParam);
  }

 private:
  HWND launch_window() {
    return create_message_window(kLaunchWindowClass, [this](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
      if (message != kLaterLaunch) return ::DefWindowProcW(hwnd, message, wparam, lparam);
      on_later_launch(*take_posted_launch(lparam));
      return LRESULT{0};
    });
  }

  void start(const WebView2Loader& loader) {
    loader_ = &loader;
    // The environment is filled in before create_environment, because each window copies its
    // callbacks and attachments from it when made.
    environment_.developer_extras = options_.developer_extras;
    environment_.closed = [this](AppWindow& window) { on_window_closed(window); };
    environment_.attachments = {
        [this](AppWindow& window) {
          // Reads web_environment when the window attaches, not now, so a view rebuilt after a
          // browser exit gets the new one.
          serve_app_schemes(window, environment_.web_environment.get(),
                            SchemeSources{context_.bundle, grants_, held_, routes_, bridge_threads_});
        },
        [this](AppWindow& window) { take_file_drops(window, grants_); },
        [this](AppWindow& window) { watch_page_process(window, [this] { on_browser_gone(); }); },
    };
    create_environment([this] {
      for (const auto* settings : {&config::main_window(), &config::about_window()}) {
        if (settings->created_at_start && !open(*settings)) fatal("cannot create the window " + settings->label);
      }
    });
  }

  // Starts the runtime's browser process; `ready` runs once it is up.
  void create_environment(std::function<void()> ready) {
    const auto folders = profile_folders();
    if (!folders) fatal(folders.error().message);
    const auto options = environment_options();
    const auto created = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::adopt(
        make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [this, ready](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
              if (FAILED(result) || !environment) {
                fatal("the WebView2 runtime could not start (" + system_error_text(HRESULT_CODE(result)) + ")");
              }
              environment_.web_environment = ComPtr<ICoreWebView2Environment>::retain(environment);
              ready();
              return S_OK;
            }));
    // A start that fails at once is reported here; one that fails later reaches the handler. In
    // both cases the program ends.
    const HRESULT result = loader_->create_environment(wide(folders->data), options.get(), created.get());
    if (FAILED(result)) fatal("the WebView2 runtime could not start (" + system_error_text(HRESULT_CODE(result)) + ")");
  }

  // The browser process exited and took every window's web view with it:
  // a new environment, then each window's page comes back by the recovery
  // rule. Every window reports the same exit; the first starts this.
  void on_browser_gone() {
    if (restarting_) return;
    restarting_ = true;
    // While this is null, open refuses and a later launch just queues its paths.
    environment_.web_environment = {};
    create_environment([this] {
      restarting_ = false;
      // Handles are copied first, so a window that closes during recovery can neither break the
      // walk over windows_ nor leave a dangling pointer.
      std::vector<HWND> shown;
      for (const auto& [label, window] : windows_) shown.push_back(window->hwnd());
      for (const HWND hwnd : shown) {
        recover_page(hwnd, [this](AppWindow& window) { window.replace_web_view(environment_); });
      }
    });
  }

  AppWindow* find(std::string_view label) const {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
  }

  AppWindow* open(const config::WindowSettings& settings) {
    if (find(settings.label) || !environment_.web_environment) return nullptr;
    AppWindow* window = AppWindow::create(environment_, settings);
    if (window) windows_.emplace(settings.label, window);
    return window;
  }

  void on_window_closed(AppWindow& window) {
    // Called from WM_DESTROY, before the window deletes itself, so the map does not keep a dead
    // pointer.
    windows_.erase(window.label());
    if (windows_.empty()) ::PostQuitMessage(EXIT_SUCCESS);
  }

  void show_about() {
    if (AppWindow* about = find(config::about_window().label)) {
      about->restore_and_focus();
    } else {
      open(config::about_window());
    }
  }

  void emit(std::string_view event, const nlohmann::json& payload) {
    for (const auto& [label, window] : windows_) window->emit(event, payload);
  }

  // A later launch: its paths are made absolute against its own working
  // directory, granted, queued and sent to the pages. With the main window
  // closed (the About window kept the program running) a new one opens and
  // takes the queued paths as it starts, as the first one did.
  void on_later_launch(const LaunchMessage& launch) {
    const auto paths = launch_paths(launch.arguments, launch.working_directory);
    if (options_.automation) {
      std::fprintf(stderr, "velira-pdf: a later launch from %s handed over %s\n",
                   escape_invalid_utf8(launch.working_directory).c_str(), nlohmann::json(paths).dump().c_str());
      std::fflush(stderr);
    }
    if (!paths.empty()) {
      // Granted before a page can learn of the paths, as it could otherwise ask for a file it may
      // not read yet.
      grants_.grant_read(paths);
      pending_.append(paths);
    }
    if (!environment_.web_environment) return;  // no windows yet: the first page takes them
    AppWindow* main = find(config::main_window().label);
    if (!main) {
      // The paths stay in pending_ for the new page, so no event is sent here.
      if (!open(config::main_window())) std::fprintf(stderr, "velira-pdf: a later launch could not open the main window again\n");
      return;
    }
    main->restore_and_focus();
    // Pages already running learn of the paths by this event; the copy in pending_ serves a main
    // page that is still loading.
    if (!paths.empty()) emit("open-file", paths);
  }

  // Refers to the context in run, which is declared before the application and so outlives it.
  const Context& context_;
  HostOptions options_;
  PendingFiles pending_;
  PathGrants grants_;
  HeldVersions held_;
  SerialWorker save_worker_;
  SerialWorker lookup_worker_;
  SerialWorker body_worker_;
  // Bodies are read in call order off the UI thread; handlers run on it.
  const BridgeThreads bridge_threads_{[this](Job job) { body_worker_.push(std::move(job)); },
                                      [](Job job) { on_ui_thread(std::move(job)); }};
  // Declared after the stores and workers its handlers are given, so it is destroyed before them.
  RouteTable routes_;
  WindowEnvironment environment_;
  const WebView2Loader* loader_ = nullptr;
  bool restarting_ = false;  // a new environment is on its way after the browser process exited
  // Does not own the windows: they free themselves, and on_window_closed takes them out.
  // std::less<> lets find search by string_view without making a string.
  std::map<std::string, AppWindow*, std::less<>> windows_;
};

}  // namespace

int run() {
  attach_parent_console();
  const auto launch = launch_arguments();
  if (launch.not_text > 0) std::fprintf(stderr, "velira-pdf: ignoring an argument that is not Unicode text\n");
  const auto& arguments = launch.arguments;
  // Before the single-instance check: a running window is left alone.
  if (const InfoRequest request = info_request(arguments); request != InfoRequest::None) {
    const std::string text = request == InfoRequest::Help ? usage_text("velira-pdf") : version_text();
    std::fputs(text.c_str(), stdout);
    // Buffered text may fail to reach a pipe or a file until the flush, so its result decides the
    // exit code.
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
  }
  const HostOptions options = host_options(arguments);
  const std::string folder = working_directory();

  auto instance = SingleInstance::claim();
  if (!instance) {
    // The arguments go over as given, together with this launch's folder, because the running
    // instance may have another working directory.
    const Status handed = SingleInstance::hand_over(LaunchMessage{arguments, folder});
    if (handed) return EXIT_SUCCESS;
    std::fprintf(stderr, "velira-pdf: %s\n", handed.error().message.c_str());
    return EXIT_FAILURE;
  }

  // WebView2 has to be used from a single-threaded apartment whose thread pumps messages, which
  // Application::run does.
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) fatal("COM cannot start");
  // An optional lets the context be built inside the try and still live on after it.
  std::optional<Context> context;
  try {
    context.emplace(create_context());
  } catch (const std::exception& error) {
    fatal(std::string("the configuration cannot be created: ") + error.what());
  }
  const auto loader = WebView2Loader::load();
  if (!loader) fatal(loader.error().message);
  // Made last, so it is destroyed before the loader, the context and the instance it uses.
  Application application(*context, launch_paths(arguments, folder), options);
  return application.run(*instance, *loader);
}

}  // namespace velira
