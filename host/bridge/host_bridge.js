// hostBridge: how the application's pages reach the native host. Injected
// into every page and frame before any page script runs.
(() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "hostBridge")) return;

  const COMMAND_BASE = "velira-ipc://localhost/";
  const FILE_BASE = "velira-file://localhost/";

  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);

  // One request on the command channel. Fulfils with the JSON reply; a
  // failure rejects with the host's error text.
  async function post(path, body, headers) {
    let response;
    try {
      response = await fetch(COMMAND_BASE + path, { method: "POST", body, headers, cache: "no-store" });
    } catch (error) {
      throw `the host did not answer: ${error && error.message ? error.message : error}`;
    }
    const text = await response.text();
    let value = null;
    if (text) {
      try {
        value = JSON.parse(text);
      } catch {
        value = text;
      }
    }
    if (!response.ok) throw value;
    return value;
  }

  function invoke(command, payload, options = {}) {
    const headers = { ...(options && options.headers) };
    let body;
    if (isBytes(payload)) {
      body = payload;
      headers["content-type"] = "application/octet-stream";
    } else {
      body = JSON.stringify(payload === undefined ? {} : payload);
      headers["content-type"] = "application/json";
    }
    return post(`command/${encodeURIComponent(command)}`, body, headers);
  }

  function operation(name, args = {}) {
    return post(`op/${name}`, JSON.stringify(args), { "content-type": "application/json" });
  }

  // Host events: the host sends every event to every page; listeners are kept here.
  const listeners = new Map();
  let nextListenerId = 1;

  function removeListener(event, id) {
    const handlers = listeners.get(event);
    if (!handlers || !handlers.delete(id)) return;
    if (handlers.size === 0) listeners.delete(event);
  }

  async function listen(event, handler) {
    const id = nextListenerId++;
    // Registered at once, so nothing sent while the host answers is missed.
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    try {
      await operation("event.listen", { event });
    } catch (error) {
      removeListener(event, id);
      throw error;
    }
    return () => {
      removeListener(event, id);
      return operation("event.unlisten", { event }).catch(() => {});
    };
  }

  function deliver(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of [...handlers.values()]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }
  Object.defineProperty(window, "__veliraHostEmit", { value: deliver });

  // Close requests: the host asks the page when the user closes the window.
  // With no handler the host closes it; otherwise the handlers run, and the
  // window is destroyed unless one of them calls preventDefault().
  const CLOSE_EVENT = "velira:close-requested";
  const DRAG_DROP_EVENT = "velira:drag-drop";
  let closing = false;

  async function runCloseHandlers(handlers) {
    let prevented = false;
    const event = {
      event: CLOSE_EVENT,
      payload: null,
      preventDefault() {
        prevented = true;
      },
      isPreventDefault: () => prevented,
    };
    await Promise.allSettled(handlers.map(async (handler) => handler(event)));
    if (!prevented) await operation("window.destroy");
  }

  function closeRequested() {
    const handlers = listeners.get(CLOSE_EVENT);
    if (!handlers || handlers.size === 0) return false;
    // A second request while the handlers still run (a confirmation is up)
    // is the same request.
    if (!closing) {
      closing = true;
      runCloseHandlers([...handlers.values()])
        .catch((error) => console.error(error))
        .finally(() => (closing = false));
    }
    return true;
  }
  Object.defineProperty(window, "__veliraCloseRequested", { value: closeRequested });

  const optionalString = (value) => (value === undefined || value === null ? undefined : String(value));

  function messageBox(text, options, buttons) {
    const { title, kind } = typeof options === "string" ? { title: options } : options || {};
    return operation("dialog.message", {
      text: String(text),
      title: optionalString(title),
      kind: optionalString(kind),
      buttons,
    });
  }

  const hostBridge = {
    invoke,
    listen,
    emit: (event, payload) => operation("event.emit", { event, payload }).then(() => undefined),
    fileUrl: (path) => FILE_BASE + encodeURIComponent(path),
    app: {
      getVersion: () => operation("app.version"),
    },
    dialog: {
      // Fulfils with null (cancelled), a path, or a list of paths when `multiple`.
      open: ({ multiple = false, directory = false, filters, defaultPath, title } = {}) =>
        operation("dialog.open", { multiple, directory, filters, defaultPath, title }),
      // Fulfils with the chosen path or null.
      save: ({ defaultPath, filters, title } = {}) => operation("dialog.save", { defaultPath, filters, title }),
      message: (text, options) => messageBox(text, options, "ok").then(() => undefined),
      // OK and Cancel; true only for OK.
      confirm: (text, options) => messageBox(text, options, "ok_cancel"),
      // Save, Don't Save and Cancel: fulfils with "save", "discard" or "cancel".
      askToSave: (text, options) => messageBox(text, options, "save_discard_cancel"),
    },
    file: {
      // Whether saving to `target` replaces the file read as `open` (through
      // a symbolic link or "..", say); both must be paths the user handed over.
      replacesOpenFile: (target, open) => operation("file.same", { target: String(target), open: String(open) }),
      // Fulfils with a key per path naming the file it leads to (equal keys:
      // one file, whatever the spelling), null where a path names nothing.
      // Every path must be one the user handed over.
      identities: (paths) => operation("file.identities", { paths: Array.from(paths, String) }),
    },
    window: {
      setTitle: (title) => operation("window.set_title", { title: String(title) }),
      destroy: () => operation("window.destroy"),
      onCloseRequested: (handler) => listen(CLOSE_EVENT, handler),
    },
    webview: {
      // Files dropped from other applications: { type: "enter" | "over" |
      // "drop" | "leave", paths (on "drop"), position }.
      onDragDrop: (handler) => listen(DRAG_DROP_EVENT, handler),
    },
    // What the page needs back after its web process died, kept in the
    // host's memory only: keep(state) as it changes, restore() as it starts.
    recovery: {
      keep: (state) => operation("recovery.keep", { state }),
      restore: () => operation("recovery.restore"),
    },
    opener: {
      openUrl: (url) => operation("opener.open_url", { url: String(url) }),
    },
  };
  Object.defineProperty(window, "hostBridge", { value: hostBridge, enumerable: true });

  // Native message boxes instead of the web view's: alert returns at once,
  // confirm returns a promise of the user's choice.
  window.alert = function alert(message) {
    messageBox(arguments.length ? message : "", {}, "ok").catch(() => {});
  };
  window.confirm = function confirm(message) {
    return messageBox(arguments.length ? message : "", {}, "ok_cancel");
  };

  // Links meant to open outside (target "_blank", or Ctrl/Shift held) go to
  // the system's handler through the opener; everything else stays with the
  // page, whose own handling runs first.
  const OUTSIDE_SCHEMES = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event
      .composedPath()
      .find((node) => node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement);
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!OUTSIDE_SCHEMES.includes(url.protocol)) return;
    event.preventDefault();
    hostBridge.opener.openUrl(url.href).catch(() => {});
  });
})();
