// The viewer's texts show as viewer.html has them until the page's
// translation arrives: they must be the en-US translations, or they would
// change under the user's eyes (and screen readers would hear other names).
import assert from "node:assert/strict";
import fs from "node:fs";
import { test } from "node:test";

const read = (name) => fs.readFileSync(new URL(`../../src/web/${name}`, import.meta.url), "utf8");

// The en-US messages: each id's value and attributes (values on one line,
// continuation lines joined).
function messages(ftl) {
  const found = {};
  let current = null;
  for (const line of ftl.split("\n")) {
    let match;
    if ((match = /^([a-z0-9-]+)\s*=\s*(.*)$/.exec(line))) {
      current = found[match[1]] = { value: match[2].trim() || null, attributes: {} };
    } else if (current && (match = /^\s+\.([a-z-]+)\s*=\s*(.*)$/.exec(line))) {
      current.attributes[match[1]] = match[2].trim();
    } else if (current && current.value !== null && /^\s+\S/.test(line)) {
      current.value += ` ${line.trim()}`;
    }
  }
  return found;
}

test("every text and attribute viewer.html shows before translation is its en-US translation", () => {
  const ftl = messages(read("locale/en-US/viewer.ftl"));
  const html = read("viewer.html");
  const differences = [];
  let elements = 0;
  for (const [, before, id, after, text] of html.matchAll(/<[a-z]+([^>]*?)data-l10n-id="([^"]+)"([^>]*)>([^<]*)/g)) {
    elements++;
    const message = ftl[id];
    if (!message) {
      differences.push(`${id}: no en-US message`);
      continue;
    }
    // Values with placeables are filled in by the page's code.
    if (message.value !== null && !message.value.includes("{") && message.value !== text.trim()) {
      differences.push(`${id}: "${text.trim()}" is "${message.value}" in en-US`);
    }
    for (const [name, value] of Object.entries(message.attributes)) {
      const shown = new RegExp(`\\s${name}="([^"]*)"`).exec(before + after)?.[1];
      if (shown !== value) differences.push(`${id}.${name}: "${shown}" is "${value}" in en-US`);
    }
  }
  assert.ok(elements > 50, `the page's labelled elements were found (${elements})`);
  assert.deepEqual(differences, []);
});
