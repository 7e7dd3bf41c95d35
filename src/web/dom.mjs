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
