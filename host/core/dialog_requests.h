#pragma once
// What the pages ask of the native dialogs (dialog.message, dialog.open,
// dialog.save), read and checked once for both hosts, and the answers
// they hear back. The hosts only show the boxes.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/result.h"

namespace velira {

// ---- dialog.message { text, title, kind, buttons }

enum class MessageKind { Info, Warning, Error };
// "ok", "ok_cancel" and "save_discard_cancel".
enum class MessageButtons { Ok, OkCancel, SaveDiscardCancel };

struct MessageRequest {
  std::string text;
  std::string title;  // the product's name when the page gave none
  MessageKind kind = MessageKind::Info;
  MessageButtons buttons = MessageButtons::Ok;
};

Result<MessageRequest> message_request(const nlohmann::json& args);

// The button the user pressed; Cancel also when the box went without one
// (Escape, its window closed, it never got its turn).
enum class MessageChoice { Ok, Cancel, Save, Discard };

// OK and OK/Cancel answer true only for OK; the unsaved-changes question
// answers "save", "discard" or "cancel".
nlohmann::json message_answer(MessageButtons buttons, MessageChoice choice);

// ---- dialog.open { multiple, directory, filters, defaultPath, title } and
// dialog.save { defaultPath, filters, title }

struct FileFilter {
  std::string name;                     // as given, or the extensions shown ("*.pdf, *.PDF")
  std::vector<std::string> extensions;  // as given, leading dot dropped, empty ones left out
};

struct FileDialogRequest {
  bool save = false;
  bool multiple = false;   // Open only
  bool directory = false;  // Open only: picks a folder
  std::string default_path;
  std::string title;       // the dialog's own when the page gave none
  std::vector<FileFilter> filters;
};

Result<FileDialogRequest> file_dialog_request(const nlohmann::json& args, bool save);

// Where a file dialog starts, from what its default path names: a folder
// opens there; a file path opens its folder and, in the Save dialog,
// proposes its name (selects it in the Open dialog when it exists); a bare
// name is only proposed in the Save dialog. Relative paths start at the
// working directory.
struct DialogStart {
  enum class Folder { Unchanged, Path, Parent } folder = Folder::Unchanged;
  enum class Name { Unchanged, Propose, Select } name = Name::Unchanged;
};
// `names_folder`: the path as given holds a folder part ("a/b.pdf", not "b.pdf").
DialogStart dialog_start(bool save, bool names_folder, bool is_folder, bool exists);

// What the page hears: null when nothing was picked, else the first path,
// or (multiple) the list of them.
nlohmann::json file_dialog_answer(const FileDialogRequest& request, const std::vector<std::string>& picked);

}  // namespace velira
