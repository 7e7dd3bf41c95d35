#pragma once
// Ownership in types for the platform layer: a GObject reference, memory
// that g_free releases, a GError, WebKit's boxed types and (from the core) a
// file descriptor. Each releases what it holds exactly once, whichever way a
// function is left.

#include <webkit2/webkit2.h>

#include "host/core/unique_fd.h"   // UniqueFd, the owning fd
#include "host/gtk/gio_owned.h"  // GRef, GUniquePtr and GLib's types

namespace velira {

VELIRA_G_DELETER(WebKitUserScript, webkit_user_script_unref)
VELIRA_G_DELETER(WebKitApplicationInfo, webkit_application_info_unref)
VELIRA_G_DELETER(WebKitScriptMessageReply, webkit_script_message_reply_unref)

#undef VELIRA_G_DELETER

}  // namespace velira
