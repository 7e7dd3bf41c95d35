// What pdf.js 6.1.200 expects of the platform and this web view (WebKitGTK
// 2.50) lacks: async iteration of a ReadableStream ("for await (... of
// stream)"), used by page.getTextContent() (text search, copying) in the page
// and by the native-decompression path in the worker. Loaded first in the
// page (velira.js, viewer.mjs) and in the worker (pdf_worker.mjs).

if (typeof ReadableStream === "function" && !ReadableStream.prototype[Symbol.asyncIterator]) {
  ReadableStream.prototype.values = function values({ preventCancel = false } = {}) {
    const reader = this.getReader();
    return {
      async next() {
        try {
          const result = await reader.read();
          if (result.done) reader.releaseLock();
          return result;
        } catch (reason) {
          reader.releaseLock();
          throw reason;
        }
      },
      async return(value) {
        if (preventCancel) {
          reader.releaseLock();
        } else {
          const cancelled = reader.cancel(value);
          reader.releaseLock();
          await cancelled;
        }
        return { done: true, value };
      },
      [Symbol.asyncIterator]() {
        return this;
      },
    };
  };
  ReadableStream.prototype[Symbol.asyncIterator] = ReadableStream.prototype.values;
}
