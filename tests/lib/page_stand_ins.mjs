// Stand-ins for what page modules talk to, for page tests run in Node: the
// host bridge (`hostBridge`), the viewer application (`viewerApp`, which a
// test hands to the modules it connects) and just enough of a document for
// the toast. Install them before importing a page module.
//
// What a test sets (reset() restores these):
//   host.target         the Save dialog's answer (null: cancelled)
//   host.saveAnswer     the three-way question's answer ("save", "discard", "cancel");
//                       an Error is thrown instead
//   host.confirmAnswer  a confirmation's answer; an Error is thrown instead
//   host.writeError     thrown by the host's save command
//   host.links          targets the host finds to be the open file under another name
//   host.file.identities  set it to give paths the keys of the files they lead to
//   viewerApp.gate         opens wait for it
//   viewerApp.failing      paths whose open fails
//   viewerApp.saveWrites   whether the viewer's Save writes
//   viewerApp.pdfDocument, viewerApp.annotationsModified  the open document's state
// What they record:
//   log            every host and viewer call in order, as text: "dialog <path>",
//                  "message <text>", "<command> <path> <bytes>[ replacing <version>]"
//                  for the host's save command, "<command>" for others, "open <path>",
//                  "close", "save", "drop changes"
//   viewerApp.calls  the viewer's calls alone, as in `log`
//   host.dialogs   messages and questions, as { text, ...options, buttons }
//   host.titles    the window titles set
//   host.destroyed how often the window was destroyed
//   host.closeHandler  the page's window close handler
// `describeSave` gives the Save dialog's options as text for `log`,
// `describeBytes` the saved bytes.

const FILE_URL = "velira-file://localhost/";

export function installStandIns({ describeSave = (options) => options.defaultPath, describeBytes = (bytes) => String(bytes.length) } = {}) {
  const log = [];
  const record = (entry) => {
    log.push(entry);
    viewerApp.calls.push(entry);
  };
  const host = {
    links: new Set(),
    closeHandler: null,
    file: { replacesOpenFile: async (target) => host.links.has(target) },
    fileUrl: (path) => `${FILE_URL}${encodeURIComponent(path)}`,
    listen: async () => {},
    webview: { onDragDrop: async () => {} },
    window: {
      setTitle: async (text) => host.titles.push(text),
      onCloseRequested: async (handler) => (host.closeHandler = handler),
      destroy: async () => host.destroyed++,
    },
    dialog: {
      save: async (options) => {
        log.push(`dialog ${describeSave(options)}`);
        return host.target;
      },
      message: async (text, options) => {
        log.push(`message ${text}`);
        host.dialogs.push({ text, ...options });
      },
      askToSave: async (text, options) => {
        host.dialogs.push({ text, ...options, buttons: "save_discard_cancel" });
        if (host.saveAnswer instanceof Error) throw host.saveAnswer;
        return host.saveAnswer;
      },
      confirm: async (text, options) => {
        host.dialogs.push({ text, ...options });
        if (host.confirmAnswer instanceof Error) throw host.confirmAnswer;
        return host.confirmAnswer;
      },
    },
    invoke: async (command, bytes, { headers = {} } = {}) => {
      if (!headers["x-save-path"]) {
        log.push(command);
        return [];
      }
      const replaces = headers["x-save-replaces"] ? ` replacing ${headers["x-save-replaces"]}` : "";
      log.push(`${command} ${decodeURIComponent(headers["x-save-path"])} ${describeBytes(bytes)}${replaces}`);
      if (host.writeError) throw host.writeError;
      return null;
    },
  };
  const viewerApp = {
    initializedPromise: Promise.resolve(),
    savingBeforeClose: false,
    async open({ url }) {
      const path = decodeURIComponent(url.replace(FILE_URL, ""));
      record(`open ${path}`);
      await viewerApp.gate;
      if (viewerApp.failing.has(path)) throw new Error(`Missing PDF "${url}".`);
    },
    async close() {
      record("close");
    },
    async downloadOrSave() {
      record("save");
      if (viewerApp.saveWrites) viewerApp.annotationsModified = false;
      return viewerApp.saveWrites;
    },
    markAnnotationsSaved() {
      viewerApp.annotationsModified = false;
    },
    discardAnnotationChanges() {
      viewerApp.pdfDocument?.annotationStorage.resetModified();
      viewerApp.annotationsModified = false;
    },
  };
  // A document with unsaved form changes, whose dropping is recorded.
  const editForm = () => {
    viewerApp.annotationsModified = true;
    viewerApp.pdfDocument = {
      annotationStorage: {
        size: 1,
        resetModified: () => {
          record("drop changes");
          viewerApp.annotationsModified = false;
        },
      },
    };
  };
  const reset = () => {
    log.length = 0;
    host.links.clear();
    delete host.file.identities;
    Object.assign(host, { target: null, saveAnswer: "cancel", confirmAnswer: true, writeError: null, dialogs: [], titles: [], destroyed: 0 });
    Object.assign(viewerApp, { calls: [], gate: null, failing: new Set(), saveWrites: true, pdfDocument: null, annotationsModified: false });
  };
  reset();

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
  return { log, host, viewerApp, editForm, reset };
}
