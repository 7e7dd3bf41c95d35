// How the program speaks to the user, in one place: native message boxes
// titled like the program for failures the user must know of and for
// confirmations; the short toast after a save; and notices at the foot of
// the window that never take the focus or block the page (a link that did
// not open, a page that came back after its web process failed), each gone
// by itself after a while or when closed.

import { focusReturn, makeButton } from "./dom.mjs";

const APP_NAME = "Velira PDF";
const SHOWN_FOR_MS = 8000;
const TOAST_MS = 3000;
let toastTimer = null;

const bridge = () => globalThis.hostBridge;

// An error box, not waited for; a box that fails to show is let go.
export function showError(text) {
  try {
    Promise.resolve(bridge().dialog.message(text, { title: APP_NAME, kind: "error" })).catch(() => {});
  } catch {
    // No host to ask.
  }
}

// Asks with a warning box; a box that fails to show counts as OK.
export async function confirmWarning(text) {
  try {
    return (await bridge().dialog.confirm(text, { title: APP_NAME, kind: "warning" })) === true;
  } catch {
    return true;
  }
}

// `text` for TOAST_MS; a later toast replaces it at once and is shown its own
// full time.
export function showToast(text) {
  let toast = document.getElementById("veliraToast");
  if (!toast) {
    toast = document.createElement("div");
    toast.id = "veliraToast";
    toast.setAttribute("role", "status");
    document.body.append(toast);
  }
  toast.textContent = text;
  toast.classList.add("vl-show");
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => toast.classList.remove("vl-show"), TOAST_MS);
}

function noticeArea() {
  let area = document.getElementById("veliraNotices");
  if (area) return area;
  if (!document.querySelector('link[href="notices.css"]')) {
    const style = document.createElement("link");
    style.rel = "stylesheet";
    style.href = "notices.css";
    document.head.append(style);
  }
  area = document.createElement("div");
  area.id = "veliraNotices";
  area.setAttribute("role", "status");
  area.setAttribute("aria-live", "polite");
  document.body.append(area);
  return area;
}

// Shows `text` (and a smaller `detail` line); gives the notice's element.
export function showNotice(text, { detail = "", shownFor = SHOWN_FOR_MS } = {}) {
  const notice = document.createElement("div");
  notice.className = "veliraNotice";
  const message = document.createElement("p");
  message.className = "veliraNoticeText";
  message.textContent = text;
  notice.append(message);
  if (detail) {
    const more = document.createElement("p");
    more.className = "veliraNoticeDetail";
    more.textContent = detail;
    notice.append(more);
  }
  // A notice never takes the focus; one that a keyboard user closed gives it back.
  const focus = focusReturn(notice);
  focus.opened();
  const remove = () => {
    notice.remove();
    focus.closed();
  };
  const timer = setTimeout(remove, shownFor);
  notice.append(
    makeButton({
      className: "veliraNoticeClose",
      text: "×",
      label: "Close notice",
      onClick: () => {
        clearTimeout(timer);
        remove();
      },
    }),
  );
  noticeArea().append(notice);
  return notice;
}
