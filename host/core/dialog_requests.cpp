/*
 * Translates between the JSON a page sends for message and file dialogs and the plain structures
 * that describe them. The request functions check types first, then known values, then fill in
 * defaults, so a returned request is complete. The answer functions do the reverse and shape the
 * user's choice by what was asked. dialog_start separately works out where a file dialog opens
 * from facts about the default path.
 */
#include "host/core/dialog_requests.h"

#include <optional>
#include <string_view>

#include "config/app_config.h"
#include "host/core/call_args.h"

namespace velira {

namespace {

using nlohmann::json;

std::optional<MessageKind> message_kind(const std::string& kind) {
  // An absent kind arrives here as an empty string, because message_request reads it without a
  // fallback.
  if (kind.empty() || kind == "info") return MessageKind::Info;
  if (kind == "warning") return MessageKind::Warning;
  if (kind == "error") return MessageKind::Error;
  return std::nullopt;
}

std::optional<MessageButtons> message_buttons(const std::string& name) {
  if (name == "ok") return MessageButtons::Ok;
  if (name == "ok_cancel") return MessageButtons::OkCancel;
  if (name == "save_discard_cancel") return MessageButtons::SaveDiscardCancel;
  return std::nullopt;
}

// Filters: [{ name, extensions: [...] }]; nothing when they are not.
std::optional<std::vector<FileFilter>> file_filters(const ArgReader& args) {
  // An empty list means no filters were asked for, while nullopt means the field is malformed and
  // the request is refused.
  std::vector<FileFilter> read;
  const auto* filters = args.find("filters");
  if (!filters || filters->is_null()) return read;
  if (!filters->is_array()) return std::nullopt;
  for (const auto& filter : *filters) {
    if (!filter.is_object()) return std::nullopt;
    const auto extensions = filter.find("extensions");
    if (extensions == filter.end() || !extensions->is_array()) return std::nullopt;
    FileFilter one;
    std::string shown;
    for (const auto& extension : *extensions) {
      if (!extension.is_string()) return std::nullopt;
      std::string_view text = extension.get_ref<const std::string&>();
      // One leading dot is dropped, so ".pdf" and "pdf" are stored alike; a lone "." ends up empty
      // and is skipped.
      if (text.starts_with('.')) text.remove_prefix(1);
      if (text.empty()) continue;
      one.extensions.emplace_back(text);
      // Builds the label for a filter without a name: pdf and png give "*.pdf, *.png".
      shown += (shown.empty() ? "*." : ", *.") + std::string(text);
    }
    ArgReader fields("dialog", filter);
    one.name = fields.string("name", shown);
    if (!fields.ok()) return std::nullopt;
    read.push_back(std::move(one));
  }
  return read;
}

}  // namespace

Result<MessageRequest> message_request(const json& args) {
  ArgReader reader("dialog.message", args);
  MessageRequest request;
  request.text = reader.string("text");
  request.title = reader.string("title");
  const auto kind = reader.string("kind");
  const auto buttons = reader.string("buttons", "ok");
  if (!reader.ok()) return Error{reader.error("text, title, kind and buttons must be strings")};
  const auto known_kind = message_kind(kind);
  if (!known_kind) return Error{reader.error("unknown kind " + kind + " (info, warning or error)")};
  const auto known_buttons = message_buttons(buttons);
  if (!known_buttons) {
    return Error{reader.error("unknown buttons " + buttons + " (ok, ok_cancel or save_discard_cancel)")};
  }
  if (request.title.empty()) request.title = config::kProductName;
  request.kind = *known_kind;
  request.buttons = *known_buttons;
  return request;
}

json message_answer(MessageButtons buttons, MessageChoice choice) {
  // Dialogs with ok or ok_cancel answer with a boolean, true only for Ok; the three-way dialog
  // answers with a word.
  if (buttons != MessageButtons::SaveDiscardCancel) return choice == MessageChoice::Ok;
  switch (choice) {
    case MessageChoice::Save: return "save";
    case MessageChoice::Discard: return "discard";
    // Any choice other than Save or Discard counts as cancel.
    default: return "cancel";
  }
}

Result<FileDialogRequest> file_dialog_request(const json& args, bool save) {
  ArgReader reader(save ? "dialog.save" : "dialog.open", args);
  FileDialogRequest request;
  request.save = save;
  const bool multiple = reader.boolean("multiple");
  const bool directory = reader.boolean("directory");
  request.default_path = reader.string("defaultPath");
  request.title = reader.string("title");
  if (!reader.ok()) {
    return Error{reader.error("multiple and directory must be true or false, defaultPath and title strings")};
  }
  auto filters = file_filters(reader);
  if (!filters) return Error{reader.error("filters must be a list of { name, extensions: [strings] }")};
  // Both flags are checked for type even on a save, but have no effect there.
  request.multiple = !save && multiple;
  request.directory = !save && directory;
  request.filters = std::move(*filters);
  // Reads request.directory, not the raw flag, so this must follow the assignments above.
  if (request.title.empty()) request.title = save ? "Save As" : request.directory ? "Open Folder" : "Open";
  return request;
}

// A default path that is itself a folder is opened with no name set. Otherwise the dialog starts
// in the parent if the path names one: saving to docs/new.pdf starts in docs and proposes new.pdf.
DialogStart dialog_start(bool save, bool names_folder, bool is_folder, bool exists) {
  DialogStart start;
  if (is_folder) {
    start.folder = DialogStart::Folder::Path;
    return start;
  }
  if (names_folder) start.folder = DialogStart::Folder::Parent;
  // Saving proposes the name whether or not the file exists; opening selects it only if it does.
  if (save) {
    start.name = DialogStart::Name::Propose;
  } else if (exists) {
    start.name = DialogStart::Name::Select;
  }
  return start;
}

json file_dialog_answer(const FileDialogRequest& request, const std::vector<std::string>& picked) {
  if (picked.empty()) return nullptr;
  // The shape follows the request, not the count: one file picked with multiple set is still a
  // list of one.
  if (request.multiple) return picked;
  return picked.front();
}

}  // namespace velira
