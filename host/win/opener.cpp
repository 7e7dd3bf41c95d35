/*
 * Registers the command that hands a URL to the shell. The argument is checked on the calling
 * thread; only an accepted address goes into a pool job, which starts the handler and settles the
 * reply with success or the system's error text.
 */
#include "host/win/opener.h"

#include <objbase.h>
#include <shellapi.h>

#include "host/core/atomic_save.h"
#include "host/core/caller_routes.h"
#include "host/core/outside_links.h"
#include "host/core/wide_text_windows.h"
#include "host/win/thread_pool.h"

namespace velira {

void add_opener_operation(RouteTable& routes, const WindowRoutes& windows) {
  add_caller_route<AppWindow>(routes, windows.find, "opener.open_url", [](AppWindow& caller, const Call& call,
                                                                          ReplyPtr reply) {
    auto url = outside_link_from_args(call.args);
    if (!url) {
      reply->reject(url.error().message);
      return;
    }
    // Starting the handler can take a while: a pool thread, in the COM
    // apartment the shell wants for as long as the call lasts.
    run_in_thread_pool([owner = caller.hwnd(), address = *wide_from_utf8(*url), reply] {
      const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      SHELLEXECUTEINFOW execute{};
      execute.cbSize = sizeof(execute);
      // NOASYNC makes the call finish its work before it returns, so COM is not shut down under
      // it. NO_UI keeps error boxes away, leaving the reply to report a failure.
      execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
      execute.hwnd = owner;
      execute.lpVerb = L"open";
      execute.lpFile = address.c_str();
      execute.nShow = SW_SHOWNORMAL;
      if (::ShellExecuteExW(&execute)) {
        reply->resolve(nullptr);
      } else {
        reply->reject(system_error_text(static_cast<int>(::GetLastError())));
      }
      // S_FALSE counts as success and needs its matching call too; a failed initialisation must
      // not be balanced.
      if (SUCCEEDED(com)) ::CoUninitialize();
    });
  });
}

}  // namespace velira
