// Path rules of the tab list: which paths are PDFs, what a tab is called,
// and when two paths are the same file.

// Drive-letter ("C:\", "c:/") and UNC ("\\server") paths name files on a
// case-insensitive file system and accept either slash; POSIX paths are
// compared exactly. Nothing else is resolved: no "." or "..", no links.
const WINDOWS_PATH = /^(?:[A-Za-z]:[\\/]|\\\\)/;

export function normPath(path) {
  return WINDOWS_PATH.test(path) ? path.replaceAll("/", "\\").toLowerCase() : path;
}

// Whether two tabs ({ path, key }) hold one file: their paths compare equal
// as above, or the host gave both the same file key (`key`: what the file a
// path leads to is, null when the path names nothing), which covers every
// other spelling: "..", ".", doubled slashes, symbolic links.
export function sameTabFile(a, b) {
  return normPath(a.path) === normPath(b.path) || (a.key != null && a.key === b.key);
}

// Everything after the last slash or backslash.
export function baseName(path) {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

// How many characters at a name's end stay in sight however narrow its
// tab: names that share a long start ("report 2024 draft 1.pdf", "... 2.pdf")
// differ there.
const NAME_END_LENGTH = 12;

// A tab's name as [start, end]: the start may give way to an ellipsis, the
// end is always shown. Whole characters: a pair of UTF-16 surrogates stays
// together.
export function nameEnds(name) {
  const chars = Array.from(name);
  const cut = Math.max(0, chars.length - NAME_END_LENGTH);
  return [chars.slice(0, cut).join(""), chars.slice(cut).join("")];
}

// `name` in the folder of the file at `path`, with that path's own separator.
export function beside(path, name) {
  return path.slice(0, path.length - baseName(path).length) + name;
}

export function isPdfPath(path) {
  return typeof path === "string" && path.toLowerCase().endsWith(".pdf");
}
