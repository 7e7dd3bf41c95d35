/*
 * Answers WebKit's policy question for each navigation and new window on a locked view. A
 * navigation goes ahead only if stays_on_app accepts its address, and new windows are refused
 * twice: at the policy decision and again when a view would be created. The handlers keep no
 * state, so several views can be locked independently.
 */
#include "host/gtk/navigation_lock.h"

#include "host/core/app_navigation.h"
#include "host/gtk/guarded.h"

namespace velira {

namespace {

gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A request without an address is refused too.
      if (uri && stays_on_app(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        g_debug("refused a navigation to %s", uri ? uri : "(none)");
        webkit_policy_decision_ignore(decision);
      }
      // TRUE tells WebKit the decision has been made here, so its default handler does not run.
      return TRUE;
    }
    // Refused whatever the address, even one that stays_on_app would accept.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;  // responses: WebKit's own handling
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  return guarded("navigation policy", [&] { return decide_policy(decision, type); }, FALSE);
}

// window.open and the like: no new web view, ever.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void lock_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace velira
