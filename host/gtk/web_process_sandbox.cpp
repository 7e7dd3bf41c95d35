#include "host/gtk/web_process_sandbox.h"

namespace velira {

// WebKit's sandbox already lets the web process read what any page needs
// (system libraries, fonts, the display's socket, the GPU). Our pages need
// nothing more: the bundle's files, local PDF files and the bridge all come
// through schemes served by this process, and the profile's storage is the
// network process's. So no path is added: a page that gets the better of
// its engine still sees none of the user's files.
void sandbox_web_processes(WebKitWebContext* context) { webkit_web_context_set_sandbox_enabled(context, TRUE); }

}  // namespace velira
