// The local-file scheme behind hostBridge.fileUrl: byte ranges read from
// disk, granted paths only, nothing that can block the host.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, tempDir, VERSION } from "../lib/app.mjs";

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
    await app.grant([small, large, path.join(dir, "missing.pdf"), dir]);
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

  test("a path the user never opened is refused, whether it exists or not", async () => {
    const other = path.join(dir, "not granted.pdf");
    fs.writeFileSync(other, "secret");
    for (const p of [other, "/etc/passwd", `${small}/`, small.replace("/", "//")]) {
      const answer = await fetchFile(p);
      assert.equal(answer.status, 403, p);
      assert.equal(answer.text, `the file was not opened by the user: ${p}`.slice(0, 64));
    }
  });

  test("a path written plainly in the URL still names an absolute path", async () => {
    const plain = path.join(dir, "plain.pdf");
    fs.writeFileSync(plain, "plain");
    await app.grant(plain);
    const answers = await app.run(async (p) => {
      const status = async (url) => (await fetch(url)).status;
      return [await status(`velira-file://localhost${p}`), await status("velira-file://localhost/etc/passwd")];
    }, plain);
    assert.deepEqual(answers, [200, 403]);
  });

  test("a FIFO is refused at once and the host keeps answering", async () => {
    const fifo = path.join(dir, "fifo.pdf");
    execFileSync("mkfifo", [fifo]);
    await app.grant(fifo);
    const started = Date.now();
    const answer = await fetchFile(fifo);
    assert.deepEqual([answer.status, answer.text], [404, `not a regular file: ${fifo}`]);
    assert.ok(Date.now() - started < 5000);
    assert.equal(await app.run(() => hostBridge.app.getVersion()), VERSION);
  });

  test("files whose size says nothing are refused instead of answered empty", async () => {
    await app.grant("/proc/self/status");
    const answer = await fetchFile("/proc/self/status");
    assert.equal(answer.status, 500);
    assert.equal(answer.text, "the size of the file is not known in advance: /proc/self/status");
  });

  test("a file that shrinks while it is read fails the response", async () => {
    const shrinking = path.join(dir, "shrinking.pdf");
    const fd = fs.openSync(shrinking, "w");
    fs.ftruncateSync(fd, 512 << 20);
    fs.closeSync(fd);
    await app.grant(shrinking);
    await app.run(async (p) => {
      window.__shrink = { state: "pending" };
      const response = await fetch(hostBridge.fileUrl(p), { headers: { Range: "bytes=0-" } });
      window.__shrink.status = response.status;
      response.arrayBuffer().then(
        (bytes) => Object.assign(window.__shrink, { state: "read", length: bytes.byteLength }),
        (error) => Object.assign(window.__shrink, { state: "failed", message: String(error) }),
      );
    }, shrinking);
    fs.truncateSync(shrinking, 1000);
    const result = await app.waitFor(() => window.__shrink.state !== "pending" && window.__shrink, { timeoutMs: 60000 });
    assert.equal(result.status, 206);
    assert.equal(result.state, "failed", `read ${result.length} bytes of an announced ${512 << 20}`);
  });
});
