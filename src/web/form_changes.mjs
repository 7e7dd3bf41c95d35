// Unsaved form and annotation changes live in the viewer application's open
// document only: closing it (a tab switch or close, a reload, the window's
// close) would drop them. Before any of that starts the user is asked once:
// Save, Don't Save or Cancel. `app` is the viewer application (app.mjs).

const APP_NAME = "Velira PDF";

// Whether the viewer's document holds changes not yet saved; a stroke or
// text still in progress is committed first, so it counts.
export function formChangesPending(app) {
  app?.commitEdits?.();
  return !!app?.pdfDocument && app.annotationsModified === true && app.pdfDocument.annotationStorage.size > 0;
}

// `reloading`: the file is about to be read again from disk, not closed.
export function saveQuestionText(tab, otherDirtyTabs = [], { reloading = false } = {}) {
  let text = reloading
    ? `Save changes to "${tab.name}" before loading it again from disk?`
    : `Save changes to "${tab.name}" before closing it?`;
  if (otherDirtyTabs.length === 1) {
    text += `\n\nBookmark changes in "${otherDirtyTabs[0].name}" that were not saved will be lost.`;
  } else if (otherDirtyTabs.length > 1) {
    text += `\n\nBookmark changes in ${otherDirtyTabs.length} other open PDFs that were not saved will be lost.`;
  }
  return text;
}

// Asks about the viewer's document, shown as `tab`, and acts on the answer:
// Save runs the save flow (its Save dialog cancelled counts as Cancel),
// Don't Save drops the changes. True when the caller may go ahead. A box
// that fails to show counts as Save: nothing is dropped unless it was
// written first.
export async function settleFormChanges(app, tab, otherDirtyTabs = [], question = {}) {
  let answer;
  try {
    answer = await globalThis.hostBridge.dialog.askToSave(saveQuestionText(tab, otherDirtyTabs, question), {
      title: APP_NAME,
      kind: "warning",
    });
  } catch (error) {
    console.error("Velira PDF: the unsaved changes question failed", error);
    answer = "save";
  }
  if (answer === "discard") {
    app.discardAnnotationChanges();
    return true;
  }
  if (answer === "save") return (await app.downloadOrSave()) === true;
  return false;
}
