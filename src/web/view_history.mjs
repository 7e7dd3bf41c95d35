// The view history: for the 20 most recently opened documents, keyed by their
// first fingerprint, the last view (page, zoom, scroll position, rotation,
// sidebar view, scroll and spread mode). Stored in local storage under
// "pdfjs.history" in pdf.js's own format: { files: [{ fingerprint, ... }] },
// most recent last.

const STORAGE_KEY = "pdfjs.history";
export const HISTORY_SIZE = 20;

function readDatabase() {
  try {
    const database = JSON.parse(localStorage.getItem(STORAGE_KEY) || "{}");
    return Array.isArray(database?.files) ? database : { files: [] };
  } catch {
    return { files: [] };
  }
}

export class ViewHistory {
  #fingerprint;
  #file = null;

  constructor(fingerprint, cacheSize = HISTORY_SIZE) {
    this.#fingerprint = fingerprint;
    const database = readDatabase();
    const files = database.files.filter((file) => file && typeof file === "object");
    let index = files.findIndex((file) => file.fingerprint === fingerprint);
    if (index < 0) {
      files.push({ fingerprint });
      index = files.length - 1;
    } else {
      // Opening a document makes it the most recent one.
      files.push(files.splice(index, 1)[0]);
      index = files.length - 1;
    }
    while (files.length > cacheSize) files.shift();
    this.#file = files.at(-1);
    this.#write({ files });
  }

  get fingerprint() {
    return this.#fingerprint;
  }

  #write(database) {
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify(database));
    } catch {
      // Storage full or unavailable: the view is simply not remembered.
    }
  }

  // The stored view, or an empty object for a document seen the first time.
  get stored() {
    const { fingerprint, ...view } = this.#file;
    return view;
  }

  setMultiple(properties) {
    Object.assign(this.#file, properties);
    // Merge into the current database: another change may have happened since.
    const database = readDatabase();
    const index = database.files.findIndex((file) => file?.fingerprint === this.#fingerprint);
    if (index >= 0) database.files[index] = { ...database.files[index], ...properties };
    else {
      database.files.push({ ...this.#file });
      while (database.files.length > HISTORY_SIZE) database.files.shift();
    }
    this.#write(database);
  }

  set(name, value) {
    this.setMultiple({ [name]: value });
  }
}
