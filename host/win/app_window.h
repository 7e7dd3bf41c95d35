#pragma once
// One top-level window holding one WebView2 that shows a bundle page.

#include <windows.h>

#include "WebView2.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "host/core/page_recovery.h"
#include "host/core/turn_queue.h"
#include "host/win/com_ptr.h"
#include "host/win/message_window.h"

namespace velira {

class AppWindow;

// What the application adds to every window's web view (schemes, file
// drops, recovery after a crash), once it exists and before its page loads.
using WindowAttachment = std::function<void(AppWindow& window)>;

// What every window is built from.
struct WindowEnvironment {
  ComPtr<ICoreWebView2Environment> web_environment;
  bool developer_extras = false;
  std::vector<WindowAttachment> attachments;
  std::function<void(AppWindow&)> closed;  // the window is going away
};

class AppWindow final : public MessageTarget {
 public:
  // The window lives until its HWND is destroyed, and frees itself then;
  // null when Windows could not make it.
  static AppWindow* create(const WindowEnvironment& environment, const config::WindowSettings& settings);

  const std::string& label() const { return label_; }
  HWND hwnd() const { return hwnd_; }
  // Null until the web view is ready.
  ICoreWebView2* web_view() const { return web_view_.get(); }

  // Leaves the minimised state (nothing else changes), then takes the focus.
  void restore_and_focus();

  // Sends an event to this window's page only.
  void emit(std::string_view event, const nlohmann::json& payload);

  // Destroys the window once the current bridge reply has gone out.
  void destroy_soon();

  // The browser process behind the web view exited: a new web view, made
  // in `environment` (a new one), shows the window's page again.
  void replace_web_view(const WindowEnvironment& environment);

  // The page's process crashed or was killed: a close no longer waits
  // for its answer (until the next page has loaded).
  void page_process_gone();
  // What the page keeps for coming back after its process died.
  PageRecovery& recovery() { return recovery_; }
  // The page's message boxes, shown one at a time; those still waiting
  // when the window goes are dropped with it.
  TurnQueue& message_boxes() { return message_boxes_; }

  static AppWindow* from_hwnd(HWND hwnd);
  // The window procedure's work for this window.
  LRESULT handle_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  explicit AppWindow(const config::WindowSettings& settings)
      : label_(settings.label), url_(config::app_url(settings.page_key)) {}
  void create_web_view(const WindowEnvironment& environment);
  void set_up_web_view(bool developer_extras);
  void fit_web_view();
  // A close asked for by the user: the page decides when it listens for
  // close requests. False when the window should close now.
  bool ask_page_to_close();

  std::string label_;
  std::string url_;  // the page the window shows
  HWND hwnd_ = nullptr;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  std::function<void(AppWindow&)> closed_;
  PageRecovery recovery_;
  TurnQueue message_boxes_;
  bool close_asked_ = false;       // a close request waits for the page's answer
  bool web_process_gone_ = false;  // the page's process crashed or was killed
};

}  // namespace velira
