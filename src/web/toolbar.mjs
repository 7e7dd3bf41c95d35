// The main toolbar: sidebar toggle, find, page navigation, zoom, print/save
// and the secondary menu's toggle. Buttons dispatch events on the event bus;
// the application answers them (so the page module can dispatch them too).

const PRESETS = new Set(["auto", "page-actual", "page-fit", "page-width"]);

export class Toolbar {
  #config;
  #eventBus;
  #pagesCount = 0;
  #hasPageLabels = false;
  #pageNumber = 1;

  constructor(config, eventBus) {
    this.#config = config;
    this.#eventBus = eventBus;
    const buttons = [
      [config.previous, "previouspage"],
      [config.next, "nextpage"],
      [config.zoomIn, "zoomin"],
      [config.zoomOut, "zoomout"],
      [config.print, "print"],
      [config.download, "download"],
    ];
    for (const [element, eventName] of buttons) {
      element?.addEventListener("click", () => eventBus.dispatch(eventName, { source: this }));
    }
    const { pageNumber, scaleSelect } = config;
    pageNumber.addEventListener("click", () => pageNumber.select());
    pageNumber.addEventListener("change", () => {
      eventBus.dispatch("pagenumberchanged", { source: this, value: pageNumber.value });
    });
    pageNumber.addEventListener("keydown", (event) => {
      if (event.key === "Enter") {
        pageNumber.dispatchEvent(new Event("change"));
        pageNumber.select();
      }
    });
    scaleSelect.addEventListener("change", () => {
      if (scaleSelect.value === "custom") return;
      eventBus.dispatch("scalechanged", { source: this, value: scaleSelect.value });
    });
    this.reset();
  }

  reset() {
    this.#pagesCount = 0;
    this.setPagesCount(0);
    this.setPageNumber(1, null);
    this.setPageScale("auto", 1);
  }

  // With page labels the field shows the label (any text) and the count
  // says which page number that is.
  setPagesCount(count, hasPageLabels = false) {
    this.#pagesCount = count;
    this.#hasPageLabels = hasPageLabels && count > 0;
    const { pageNumber } = this.#config;
    pageNumber.type = this.#hasPageLabels ? "text" : "number";
    pageNumber.max = String(Math.max(count, 1));
    this.#updateCount();
    const empty = count === 0;
    for (const name of ["pageNumber", "zoomIn", "zoomOut", "scaleSelect", "print", "download"]) {
      if (this.#config[name]) this.#config[name].disabled = empty;
    }
    this.#updateNavigation(Number(pageNumber.value) || 1);
  }

  setPageNumber(page, label) {
    const { pageNumber } = this.#config;
    this.#pageNumber = page;
    pageNumber.value = this.#pagesCount ? ((this.#hasPageLabels ? label : null) ?? String(page)) : "";
    this.#updateCount();
    this.#updateNavigation(page);
  }

  #updateCount() {
    const count = this.#pagesCount;
    const { numPages } = this.#config;
    numPages.textContent = !count ? "" : this.#hasPageLabels ? `(${this.#pageNumber} of ${count})` : `of ${count}`;
  }

  #updateNavigation(page) {
    const { previous, next } = this.#config;
    previous.disabled = !this.#pagesCount || page <= 1;
    next.disabled = !this.#pagesCount || page >= this.#pagesCount;
  }

  setPageScale(presetValue, scale) {
    const { scaleSelect, customScaleOption } = this.#config;
    const value = presetValue ?? String(scale);
    const predefined = [...scaleSelect.options].find((option) => option.value === value && option !== customScaleOption);
    if (predefined) {
      scaleSelect.value = value;
      customScaleOption.hidden = true;
    } else {
      customScaleOption.textContent = `${Math.round(scale * 10000) / 100}%`;
      customScaleOption.hidden = false;
      scaleSelect.value = "custom";
    }
    const { zoomIn, zoomOut } = this.#config;
    if (this.#pagesCount && !PRESETS.has(value)) {
      zoomOut.disabled = scale <= 0.1;
      zoomIn.disabled = scale >= 10;
    }
  }
}
