// Elements the page module builds more than once.

// A button of type "button", with its text, tooltip and accessible label.
export function makeButton({ className, text, title, label, onClick }) {
  const button = document.createElement("button");
  button.type = "button";
  if (className) button.className = className;
  if (text !== undefined) button.textContent = text;
  if (title) button.title = title;
  if (label) button.setAttribute("aria-label", label);
  if (onClick) button.addEventListener("click", onClick);
  return button;
}

let hintCount = 0;

// Gives `element` a description (what a screen reader reads after its name
// and role): hidden text it points to with aria-describedby. WebKitGTK reads
// no aria-description, and a title is the name when nothing else names it.
export function describe(element, text) {
  let holder = document.getElementById("vlHints");
  if (!holder) {
    holder = document.createElement("div");
    holder.id = "vlHints";
    holder.hidden = true;
    document.body.append(holder);
  }
  const hint = document.createElement("span");
  hint.id = `vlHint${++hintCount}`;
  hint.textContent = text;
  holder.append(hint);
  element.setAttribute("aria-describedby", hint.id);
}

// Escape closes a modal dialog through `close`. The dialog hears the key
// before the window does, where the engine's annotation tools take Escape for
// themselves and would keep the dialog's own cancel from happening.
export function closeOnEscape(dialog, close) {
  dialog.addEventListener("cancel", (event) => {
    event.preventDefault();
    close();
  });
  dialog.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || event.defaultPrevented) return;
    event.preventDefault();
    event.stopPropagation();
    close();
  });
}

// Whether `element` is in the page and laid out (not hidden, not in a closed
// menu).
function shown(element) {
  return !!element?.isConnected && element.getClientRects().length > 0;
}

// What the focus goes back to: the opener while it shows; else the control of
// the closed container it sat in (a menu's entry gives way to the menu's
// button); else `fallback`.
function returnTarget(opener, fallback) {
  if (shown(opener) && opener !== document.body) return opener;
  for (let box = opener?.parentElement; box?.isConnected; box = box.parentElement) {
    if (!box.id) continue;
    const control = document.querySelector(`[aria-controls~="${CSS.escape(box.id)}"]`);
    if (shown(control)) return control;
  }
  return fallback?.() ?? document.getElementById("viewerContainer");
}

/**
 * Gives the focus back to what opened a dialog, menu, bar or notice once it
 * closes, however it closed (Escape included). `opened()` is called as it
 * opens, before it takes the focus; `closed()` once it is closed or hidden.
 * The focus moves only when it was inside `container` or is now nowhere (on
 * the body, or on an element that no longer shows): a click elsewhere that
 * closed it keeps its own target.
 * @param {HTMLElement} container
 * @param {{ fallback?: () => HTMLElement | null }} [options]  where the focus
 *   goes when the opener is gone (the viewer's pages by default)
 */
export function focusReturn(container, { fallback } = {}) {
  let opener = null;
  let open = false;
  return {
    opened() {
      if (open) return;
      open = true;
      opener = document.activeElement;
    },
    closed() {
      if (!open) return;
      open = false;
      const from = opener;
      opener = null;
      const active = document.activeElement;
      if (active && active !== document.body && shown(active) && !container.contains(active)) return;
      returnTarget(from, fallback)?.focus({ preventScroll: true });
    },
  };
}

// focusReturn for a <dialog>: its "close" event (a button, Escape or the
// program closing it) gives the focus back. Call `opened()` before
// showModal().
export function dialogFocusReturn(dialog, options) {
  const keeper = focusReturn(dialog, options);
  dialog.addEventListener("close", () => keeper.closed());
  return keeper;
}
