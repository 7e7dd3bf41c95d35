// The viewer application (in progress): for now it only announces itself.
const event = new CustomEvent("webviewerloaded", { bubbles: true, cancelable: true, detail: { source: window } });
document.dispatchEvent(event);
