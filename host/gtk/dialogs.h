#pragma once

namespace velira {

class Bridge;

// dialog.open, dialog.save and dialog.message (which also carries the
// OK/Cancel confirm form): native dialogs modal to the calling window.
void register_dialog_operations(Bridge& bridge);

}  // namespace velira
