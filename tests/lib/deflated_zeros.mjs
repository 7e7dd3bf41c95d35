// Deflated zeros for decompression-bomb fixtures: streamed through zlib, so
// the test never holds the zeros themselves (a gigabyte deflates to about a
// megabyte, and deflated again to a few kilobytes).
import { once } from "node:events";
import zlib from "node:zlib";

export async function deflatedZeros(length) {
  const deflate = zlib.createDeflate({ level: 9 });
  const chunks = [];
  deflate.on("data", (chunk) => chunks.push(chunk));
  const zeros = Buffer.alloc(16 << 20);
  for (let left = length; left > 0; left -= zeros.length) {
    if (!deflate.write(left >= zeros.length ? zeros : zeros.subarray(0, left))) await once(deflate, "drain");
  }
  deflate.end();
  await once(deflate, "end");
  return Buffer.concat(chunks);
}
