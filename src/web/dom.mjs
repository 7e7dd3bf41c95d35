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
