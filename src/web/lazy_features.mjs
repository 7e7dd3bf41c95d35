// Features the first page never needs (printing, presentation mode, the
// document's properties, the signature tool) are imported on first use:
// their code is neither received nor compiled before the first page is
// drawn. The page's own bundle is local, so the first use waits a few
// milliseconds. A module that cannot be loaded is reported to the user and
// tried again on the next use.

import { showError } from "./user_messages.mjs";

// `load` once, shared by every caller until it fails.
export function lazyImport(load, what) {
  let loading = null;
  return () =>
    (loading ??= load().catch((reason) => {
      loading = null;
      console.error(`Velira PDF: ${what} could not be loaded:`, reason);
      showError(`${what} could not be started.\n\n${reason?.message || reason}`);
      throw reason;
    }));
}

// A viewer module (install(app, config), reset(app)) that installs the real
// one from `load()` the first time one of `triggers` (event bus events) is
// dispatched, then does what was asked: `act(app, event, name)`, by default
// the same event again, which the real module now answers. Once installed,
// it answers them all itself.
export function lazyModule({ load, what, triggers = [], act }) {
  let real = null;
  const redo = act ?? ((app, event, name) => app.eventBus.dispatch(name, event));
  return {
    install(app, config) {
      const ensure = lazyImport(async () => {
        const module = await load();
        if (!real) {
          await module.install(app, config);
          real = module;
        }
        return module;
      }, what);
      const first = (event, name) => {
        if (real) return;
        ensure().then(
          () => redo(app, event, name),
          () => {},
        );
      };
      for (const name of triggers) app.eventBus.on(name, (event) => first(event, name));
    },
    reset(app) {
      real?.reset?.(app);
    },
  };
}

// The engine's signature manager until the signature tool is first used:
// the same interface, the real dialog made on first call.
export class LazySignatureManager {
  #real = null;
  #load;

  constructor(config, eventBus) {
    this.#load = lazyImport(async () => {
      const { SignatureDialog } = await import("./signature_dialog.mjs");
      this.#real ??= new SignatureDialog(config, eventBus);
      return this.#real;
    }, "The signature tool");
    // The dialog's own button: the first click makes the dialog, which
    // listens to the button from then on, and is given again.
    const button = config.addParamButton;
    button?.addEventListener(
      "click",
      (event) => {
        if (this.#real) return;
        event.stopImmediatePropagation();
        this.#load().then(() => button.click(), () => {});
      },
      { once: true },
    );
  }

  async loadSignatures() {}

  getSignature(args) {
    this.#load().then((real) => real.getSignature(args), () => args?.editor?.remove?.());
  }

  async renderEditButton(editor) {
    return (await this.#load()).renderEditButton(editor);
  }

  destroy() {
    this.#real?.destroy();
  }
}
