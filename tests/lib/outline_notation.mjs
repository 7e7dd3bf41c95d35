// Compact outline notation used by fixtures and expectations:
//
//   "4|A:2[A1 A2] B"   root /Count 4; A with /Count 2 and children A1, A2; B
//   "-|A B"            root without /Count
//   "0|"               root without items
//
// An item is Title[:Count][ [children] ]; titles hold no spaces, brackets,
// colons or bars. The same text is produced from whatever a reader returns,
// so one string compares titles, order, nesting and every /Count.

export function parseOutline(text) {
  const bar = text.indexOf("|");
  if (bar < 0) {
    throw new Error(`outline notation needs "count|items": ${text}`);
  }
  const head = text.slice(0, bar).trim();
  const count = head === "-" ? null : Number(head);
  const tokens = text.slice(bar + 1).match(/\[|\]|[^\s[\]]+/g) || [];
  let pos = 0;
  const list = () => {
    const items = [];
    while (pos < tokens.length && tokens[pos] !== "]") {
      const [title, c] = tokens[pos++].split(":");
      const item = { title, count: c === undefined ? null : Number(c), kids: [] };
      if (tokens[pos] === "[") {
        pos++;
        item.kids = list();
        if (tokens[pos++] !== "]") {
          throw new Error(`unbalanced brackets: ${text}`);
        }
      }
      items.push(item);
    }
    return items;
  };
  const items = list();
  if (pos !== tokens.length) {
    throw new Error(`unbalanced brackets: ${text}`);
  }
  return { count, items };
}

// items: [{ title, count (number|null|undefined), kids }]
export function formatOutline({ count, items }) {
  const fmt = list =>
    list
      .map(({ title, count: c, kids }) => {
        let s = title;
        if (c !== null && c !== undefined) s += `:${c}`;
        if (kids?.length) s += `[${fmt(kids)}]`;
        return s;
      })
      .join(" ");
  return `${count === null || count === undefined ? "-" : count}|${fmt(items)}`;
}
