// Short notices at the foot of the window that never take the focus or
// block the page: a link that did not open, a page that came back after its
// web process failed. Each goes by itself after a while or when closed.

import { makeButton } from "./dom.mjs";

const SHOWN_FOR_MS = 8000;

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
  const timer = setTimeout(() => notice.remove(), shownFor);
  notice.append(
    makeButton({
      className: "veliraNoticeClose",
      text: "×",
      label: "Close notice",
      onClick: () => {
        clearTimeout(timer);
        notice.remove();
      },
    }),
  );
  noticeArea().append(notice);
  return notice;
}
