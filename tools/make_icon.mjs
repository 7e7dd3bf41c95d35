// Packs PNG images into one Windows icon file (.ico), each image stored as
// PNG, as Windows Vista and later read them:
//   node tools/make_icon.mjs OUT.ico IN-16.png IN-32.png ... IN-256.png
import { readFileSync, writeFileSync } from "node:fs";

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// Width and height from a PNG's IHDR chunk.
function pngSize(bytes, name) {
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(PNG_SIGNATURE) || bytes.toString("latin1", 12, 16) !== "IHDR") {
    throw new Error(`${name} is not a PNG image`);
  }
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

export function iconFile(images) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0); // reserved
  header.writeUInt16LE(1, 2); // type: icon
  header.writeUInt16LE(images.length, 4);
  const entries = [];
  let offset = 6 + 16 * images.length;
  for (const { bytes, name } of images) {
    const { width, height } = pngSize(bytes, name);
    if (width > 256 || height > 256) throw new Error(`${name} is larger than 256 pixels`);
    const entry = Buffer.alloc(16);
    entry.writeUInt8(width === 256 ? 0 : width, 0); // 0 stands for 256
    entry.writeUInt8(height === 256 ? 0 : height, 1);
    entry.writeUInt16LE(1, 4); // colour planes
    entry.writeUInt16LE(32, 6); // bits per pixel
    entry.writeUInt32LE(bytes.length, 8);
    entry.writeUInt32LE(offset, 12);
    entries.push(entry);
    offset += bytes.length;
  }
  return Buffer.concat([header, ...entries, ...images.map(({ bytes }) => bytes)]);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [output, ...inputs] = process.argv.slice(2);
  if (!output || inputs.length === 0) {
    console.error("usage: node tools/make_icon.mjs OUT.ico IN.png...");
    process.exit(2);
  }
  writeFileSync(output, iconFile(inputs.map((name) => ({ bytes: readFileSync(name), name }))));
}
