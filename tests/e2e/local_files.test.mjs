// The local-file scheme behind hostBridge.fileUrl: byte ranges read from disk.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, tempDir } from "../lib/app.mjs";

describe("local files", () => {
  let app;
  let dir;
  let small;
  let large;
  before(async () => {
    dir = tempDir();
    small = path.join(dir, "small ü #%.pdf");
    fs.writeFileSync(small, Buffer.from(Array.from({ length: 1000 }, (_, i) => i % 256)));
    // A sparse 1 GiB file with a marker near its end.
    large = path.join(dir, "large.pdf");
    const fd = fs.openSync(large, "w");
    fs.ftruncateSync(fd, 1 << 30);
    fs.writeSync(fd, Buffer.from("MARKER"), 0, 6, (1 << 30) - 100);
    fs.closeSync(fd);
    app = await App.start();
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const fetchFile = (filePath, range) =>
    app.run(
      async (p, r) => {
        const response = await fetch(hostBridge.fileUrl(p), r ? { headers: { Range: r } } : {});
        const bytes = new Uint8Array(await response.arrayBuffer());
        return {
          status: response.status,
          contentRange: response.headers.get("content-range"),
          acceptRanges: response.headers.get("accept-ranges"),
          length: bytes.length,
          head: Array.from(bytes.slice(0, 4)),
          text: new TextDecoder().decode(bytes.slice(0, 64)),
        };
      },
      filePath,
      range,
    );

  test("a range answers exactly the bytes asked for", async () => {
    const answer = await fetchFile(small, "bytes=10-19");
    assert.equal(answer.status, 206);
    assert.equal(answer.contentRange, "bytes 10-19/1000");
    assert.equal(answer.acceptRanges, "bytes");
    assert.equal(answer.length, 10);
    assert.deepEqual(answer.head, [10, 11, 12, 13]);
    const suffix = await fetchFile(small, "bytes=-3");
    assert.deepEqual([suffix.status, suffix.contentRange, suffix.length], [206, "bytes 997-999/1000", 3]);
  });

  test("no range, or a malformed one, answers the whole file", async () => {
    for (const range of [undefined, "bytes=20-10", "pages=1-2"]) {
      const answer = await fetchFile(small, range);
      assert.deepEqual([answer.status, answer.length, answer.contentRange], [200, 1000, null], String(range));
    }
  });

  test("an unsatisfiable range gets 416", async () => {
    const answer = await fetchFile(small, "bytes=1000-");
    assert.deepEqual([answer.status, answer.contentRange, answer.length], [416, "bytes */1000", 0]);
  });

  test("ranges of a 1 GiB file are read without reading the file", async () => {
    const first = await fetchFile(large, "bytes=0-65535");
    assert.deepEqual([first.status, first.length], [206, 65536]);
    const tail = await fetchFile(large, `bytes=${(1 << 30) - 100}-${(1 << 30) - 95}`);
    assert.equal(tail.text, "MARKER");
  });

  test("missing files, folders and unreadable paths get an error answer", async () => {
    const missing = await fetchFile(path.join(dir, "missing.pdf"));
    assert.equal(missing.status, 404);
    assert.match(missing.text, /No such file or directory/);
    assert.equal((await fetchFile(dir)).status, 404);
    assert.equal((await fetchFile("")).status, 400);
    // The program keeps serving afterwards.
    assert.equal((await fetchFile(small, "bytes=0-0")).status, 206);
  });
});
