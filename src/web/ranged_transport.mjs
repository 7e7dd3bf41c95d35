// Ranged reading for URLs that pdf.js would otherwise read whole (it only
// uses HTTP range requests for http:/https:): a PDFDataRangeTransport fed by
// fetch() with Range headers. The first request reads the head of the file
// and learns the file's length from its Content-Range, and the version it
// read from its ETag: later requests ask for that version only (If-Match),
// so a file changed on disk fails to read instead of mixing two files.
// The file's end is asked for beside its head, before its length is known
// (a suffix range): the engine's first request is for its last chunks (the
// cross-reference, the trailer, often the last page), which it reads before
// it counts the document as loaded.

const { PDFDataRangeTransport, ResponseException } = globalThis.pdfjsLib;

export function isRangedUrl(url) {
  try {
    return !/^(https?|data|blob):$/.test(new URL(url, document.baseURI).protocol);
  } catch {
    return false;
  }
}

const LOCAL_FILE_PREFIX = "velira-file://localhost/";
const FOLDER_TEXT = "is a folder: ";

// The file as the user named it: the path inside a local-file URL, any
// other URL as it is.
function shownLocation(url) {
  if (!url.startsWith(LOCAL_FILE_PREFIX)) return url;
  try {
    return decodeURIComponent(url.slice(LOCAL_FILE_PREFIX.length));
  } catch {
    return url;
  }
}

// What a failed answer means to the user. The host refuses a folder with
// 404 and a text of its own.
async function responseError(response, url) {
  if (response.status === 412) return new ResponseException("The file changed on disk since it was opened.", 412, false);
  const where = shownLocation(url);
  const detail = await response.text().catch(() => "");
  if (response.status === 404 && detail.startsWith(FOLDER_TEXT)) {
    return new ResponseException(`"${where}" is a folder, not a PDF file.`, 404, false);
  }
  const missing = response.status === 404 || response.status === 0;
  const text = missing ? `Missing PDF "${where}".` : `Unexpected server response (${response.status}) while retrieving PDF "${where}".`;
  return new ResponseException(text, response.status, missing);
}

function totalFromContentRange(header) {
  const match = /\/(\d+)\s*$/.exec(header ?? "");
  return match ? Number(match[1]) : NaN;
}

// How much of the file's end is read ahead, in chunks: as many as the
// engine asks for when it starts (worker-file-end-at-once.patch).
const TAIL_CHUNKS = 4;

// The first number of a Content-Range header ("bytes 100-199/1000").
function beginFromContentRange(header) {
  const match = /^\s*bytes\s+(\d+)-/.exec(header ?? "");
  return match ? Number(match[1]) : NaN;
}

class FetchRangeTransport extends PDFDataRangeTransport {
  #abort = new AbortController();
  // The file's end read ahead: { begin, bytes: Promise<Uint8Array | null> }.
  #tail = null;

  constructor(url, length, initialData, filename, validator) {
    super(length, initialData, false, filename);
    this.url = url;
    // The version of the file read so far (an entity tag), or null.
    this.validator = validator;
    // Told once, of the first range that could not be read.
    this.onReadFailure = null;
    this.stats = { requests: 1, bytes: initialData.length };
  }

  // Takes the answer to the request for the file's last `suffix` bytes,
  // sent beside the head's (`tail`: { response: Promise<Response | null>,
  // abort: AbortController }). It is used when it is that version's end.
  adoptTail({ response, abort }, suffix) {
    this.#abort.signal.addEventListener("abort", () => abort.abort(), { once: true });
    this.stats.requests++;
    const begin = Math.max(0, this.length - suffix);
    const bytes = response.then(async (answer) => {
      const fits = answer?.status === 206 && answer.headers.get("etag") === this.validator &&
        beginFromContentRange(answer.headers.get("content-range")) === begin &&
        totalFromContentRange(answer.headers.get("content-range")) === this.length;
      if (!fits) {
        answer?.body?.cancel().catch(() => {});
        return null;
      }
      const chunk = new Uint8Array(await answer.arrayBuffer());
      if (chunk.length !== this.length - begin) return null;
      this.stats.bytes += chunk.length;
      return chunk;
    }).catch(() => null);
    this.#tail = { begin, bytes };
  }

  async #fetchRange(begin, end) {
    const headers = { Range: `bytes=${begin}-${end - 1}` };
    if (this.validator) headers["If-Match"] = this.validator;
    const response = await fetch(this.url, { headers, signal: this.#abort.signal });
    if (response.status !== 206 && response.status !== 200) throw await responseError(response, this.url);
    const whole = new Uint8Array(await response.arrayBuffer());
    const chunk = response.status === 200 ? whole.subarray(begin, end) : whole; // 200: a server without ranges
    this.stats.bytes += chunk.length;
    return chunk;
  }

  requestDataRange(begin, end) {
    const signal = this.#abort.signal;
    const tail = this.#tail;
    const fetchRange = () => {
      this.stats.requests++;
      return this.#fetchRange(begin, end);
    };
    // From the bytes read ahead when they hold the range; a read ahead that
    // failed leaves the range to its own request.
    const read = tail && begin >= tail.begin && end <= this.length
      ? async () => (await tail.bytes)?.slice(begin - tail.begin, end - tail.begin) ?? fetchRange()
      : fetchRange;
    // One retry for a transient failure; then the engine's request fails, so
    // the page shows an error instead of waiting for ever. Nothing is
    // delivered once aborted: the engine has stopped waiting.
    read()
      .catch((error) => (signal.aborted ? null : error?.status === 412 ? Promise.reject(error) : read()))
      .then(
        (chunk) => {
          if (signal.aborted || !chunk) return;
          this.onDataRange(begin, chunk);
        },
        (error) => {
          if (signal.aborted) return;
          console.error(`Velira PDF: reading bytes ${begin}-${end} failed:`, error);
          const failure = error instanceof Error ? error : new Error(String(error));
          const report = this.onReadFailure;
          this.onReadFailure = null;
          report?.(failure);
          this.onDataRangeError(begin, failure);
        },
      );
  }

  abort() {
    this.#abort.abort();
  }
}

// Resolves with the getDocument() source fields for `url` ({ range } for a
// file longer than the first chunk, else { data } holding the whole file)
// and the version of the file read (`validator`, its entity tag, or null).
export async function openRangedSource(url, { chunkSize = 65536, filename = null } = {}) {
  // The file's end, asked for at once: waiting for the head's answer to
  // learn the length first cost a round trip before the engine could start.
  const suffix = TAIL_CHUNKS * chunkSize;
  const tail = { abort: new AbortController() };
  tail.response = fetch(url, { headers: { Range: `bytes=-${suffix}` }, signal: tail.abort.signal }).catch(() => null);
  // Dropped unless a ranged transport takes it.
  let range = null;
  try {
    let response;
    try {
      response = await fetch(url, { headers: { Range: `bytes=0-${chunkSize - 1}` } });
    } catch (reason) {
      throw new ResponseException(`Missing PDF "${shownLocation(url)}".`, 0, true);
    }
    if (response.status === 416) {
      // An empty file: let the engine report it as an invalid PDF.
      return { source: { data: new Uint8Array(0) }, validator: null };
    }
    if (response.status !== 206 && response.status !== 200) throw await responseError(response, url);
    const head = new Uint8Array(await response.arrayBuffer());
    const length = response.status === 206 ? totalFromContentRange(response.headers.get("content-range")) : head.length;
    const validator = response.headers.get("etag");
    if (!Number.isFinite(length) || head.length >= length) return { source: { data: head }, validator };
    range = new FetchRangeTransport(url, length, head, filename, validator);
    range.adoptTail(tail, suffix);
    return { source: { range }, validator };
  } finally {
    if (!range) tail.abort.abort();
  }
}
