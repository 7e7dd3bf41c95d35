// The page area as the keyboard and screen readers meet it: one named Tab
// stop, the viewer's container. pdf.js makes every page's text layer a Tab
// stop of its own (unnamed, and tabbing through them scrolls to the last
// page); here they take no focus. Pages are reached with
// the page keys, the page number field or the thumbnails.
//
// pdf.js's translations wrap the page number of a page's name in invisible
// bidi isolation marks (U+2068 … U+2069), which screen readers read out or
// stumble on; the names lose them as they are set.

import { describe } from "./dom.mjs";

const ISOLATION_MARKS = /[\u2068\u2069]/g;

export const PAGE_AREA_LABEL = "Pages";
export const PAGE_AREA_DESCRIPTION = "Page Down and Page Up, or N and P, move between pages; Home and End go to the first and last page";

function tidy(element) {
  if (element.classList?.contains("textLayer") && element.hasAttribute("tabindex")) element.removeAttribute("tabindex");
  const label = element.getAttribute?.("aria-label");
  if (!label) return;
  const plain = label.replace(ISOLATION_MARKS, "");
  if (plain !== label) element.setAttribute("aria-label", plain);
}

export const PageAreaModule = {
  install(app, config) {
    const container = config.mainContainer;
    container.setAttribute("role", "region");
    container.setAttribute("aria-label", PAGE_AREA_LABEL);
    describe(container, PAGE_AREA_DESCRIPTION);
    new MutationObserver((records) => {
      for (const record of records) {
        if (record.type === "attributes") {
          tidy(record.target);
          continue;
        }
        for (const node of record.addedNodes) {
          if (node.nodeType !== Node.ELEMENT_NODE) continue;
          tidy(node);
          for (const inner of node.querySelectorAll(".textLayer, [aria-label]")) tidy(inner);
        }
      }
    }).observe(container, { subtree: true, childList: true, attributes: true, attributeFilter: ["aria-label", "tabindex"] });
  },
};
