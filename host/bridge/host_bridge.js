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

  const hostBridge = {
    invoke,
    listen,
    fileUrl: (path) => FILE_BASE + encodeURIComponent(path),
    app: {
      getVersion: () => operation("app.version"),
    },
  };
  Object.defineProperty(window, "hostBridge", { value: hostBridge, enumerable: true });
})();
