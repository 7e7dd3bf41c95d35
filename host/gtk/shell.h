#pragma once
// The application shell on GTK 3 and WebKitGTK: single instance, windows,
// web views, the schemes they load from and the page-to-host bridge.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "host/core/commands.h"
#include "host/core/pending_files.h"

namespace velira {

class AppWindow;
class Bridge;

struct ShellOptions {
  bool automation = false;       // let WebKitWebDriver drive the main web view
  bool developer_extras = false;  // the web inspector
};

class Shell {
 public:
  Shell(config::Context context, PendingFiles& pending, CommandTable& commands, ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Registers with the single-instance service and runs the event loop; in a
  // later launch, hands the arguments over and returns 0 at once.
  int run(int argc, char** argv);

  AppWindow* find_window(std::string_view label) const;
  // Creates a window from `settings`; null when one with that label exists.
  AppWindow* create_window(const config::WindowSettings& settings);

  // Sends an event to every page of the application.
  void emit(std::string_view event, const nlohmann::json& payload);

  const config::Context& context() const { return context_; }
  WebKitWebContext* web_context() const { return web_context_; }
  Bridge& bridge() { return *bridge_; }
  const ShellOptions& options() const { return options_; }

 private:
  static int on_command_line(GApplication* app, GApplicationCommandLine* command_line, Shell* self);
  void start();
  void on_second_instance(const std::vector<std::string>& arguments, const std::string& working_directory);
  void forget_window(const std::string& label);
  void create_web_context();

  config::Context context_;
  PendingFiles& pending_;
  ShellOptions options_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<Bridge> bridge_;
  std::map<std::string, AppWindow*, std::less<>> windows_;

  friend class AppWindow;
};

// Process entry: never returns.
[[noreturn]] void run(int argc, char** argv);

}  // namespace velira
