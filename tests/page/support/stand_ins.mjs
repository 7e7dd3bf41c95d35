// A stand-in host bridge, viewer application and document for page modules that save:
// the Save dialog answers `host.target`, the host's save command records
// what it was given and fails with `host.writeError`, and `host.links` holds
// targets the host finds to be the open file under another name. Every call
// lands in `log`, written the way a test describes it: `describeSave` gives
// the dialog's options as text, `describeBytes` the saved bytes.

export function installStandIns({ describeSave = (options) => options.defaultPath, describeBytes = (bytes) => String(bytes.length) } = {}) {
  const log = [];
  const host = {
    target: null,
    writeError: null,
    links: new Set(),
    file: { replacesOpenFile: async (target) => host.links.has(target) },
    fileUrl: (path) => `file:${path}`,
    window: { setTitle: async () => {} },
    dialog: {
      save: async (options) => {
        log.push(`dialog ${describeSave(options)}`);
        return host.target;
      },
      message: async (text) => log.push(`message ${text}`),
    },
    invoke: async (command, bytes, { headers }) => {
      const replaces = headers["x-save-replaces"] ? ` replacing ${headers["x-save-replaces"]}` : "";
      log.push(`${command} ${decodeURIComponent(headers["x-save-path"])} ${describeBytes(bytes)}${replaces}`);
      if (host.writeError) throw host.writeError;
      return null;
    },
  };
  const viewerApp = {
    initializedPromise: Promise.resolve(),
    savingBeforeClose: false,
    open: async ({ url }) => log.push(`open ${url}`),
    close: async () => log.push("close"),
    markAnnotationsSaved() {
      viewerApp.annotationsModified = false;
    },
  };

  // Just enough of a document for the toast.
  const elements = new Map();
  globalThis.window = globalThis;
  globalThis.hostBridge = host;
  globalThis.document = {
    getElementById: (id) => elements.get(id) ?? null,
    createElement: () => {
      const classes = new Set();
      return {
        set id(value) {
          elements.set(value, this);
        },
        setAttribute() {},
        classList: { add: (c) => classes.add(c), remove: (c) => classes.delete(c), contains: (c) => classes.has(c) },
      };
    },
    body: { append() {} },
  };
  console.error = () => {};
  return { log, host, viewerApp };
}
