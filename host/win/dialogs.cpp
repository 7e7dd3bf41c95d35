/*
 * Answers pages' dialog requests with native Windows boxes. A request is parsed first, and a bad
 * one is rejected at once with the parser's message. Message boxes then take turns in the calling
 * window's queue and open from the message loop; file dialogs send their default path to a pool
 * thread and come back to the UI thread to be shown. These hops carry the window's handle, not the
 * AppWindow, so the handle is checked again just before a dialog opens.
 */
#include "host/win/dialogs.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/atomic_save.h"
#include "host/core/caller_routes.h"
#include "host/core/dialog_requests.h"
#include "host/core/file_filter.h"
#include "host/core/wide_text_windows.h"
#include "host/win/com_ptr.h"
#include "host/win/thread_pool.h"
#include "host/win/ui_thread.h"

namespace velira {

namespace {

// Text that does not convert becomes empty, so the dialog still appears, without that text.
std::wstring wide(std::string_view text) { return wide_from_utf8(text).value_or(std::wstring()); }

// ---- message, confirm and the unsaved-changes question

constexpr int kSave = 100;
// Both ids must differ from IDOK and IDCANCEL, because ask tells all four apart by one number.
constexpr int kDiscard = 101;

PCWSTR message_icon(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return TD_WARNING_ICON;
    case MessageKind::Error: return TD_ERROR_ICON;
    default: return TD_INFORMATION_ICON;
  }
}

// Shows the box and waits for the user; Escape and closing the box (or its
// window going away) cancel.
MessageChoice ask(HWND owner, const MessageRequest& box) {
  // The dialog structure only points at these strings and the button array, so they must live
  // until TaskDialogIndirect returns.
  const std::wstring title = wide(box.title);
  const std::wstring text = wide(box.text);
  const TASKDIALOG_BUTTON three_way[] = {{kSave, L"&Save"}, {kDiscard, L"Do&n't Save"}};
  TASKDIALOGCONFIG dialog{};
  dialog.cbSize = sizeof(dialog);
  dialog.hwndParent = owner;
  dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  dialog.pszWindowTitle = title.c_str();
  dialog.pszMainIcon = message_icon(box.kind);
  dialog.pszContent = text.c_str();
  switch (box.buttons) {
    case MessageButtons::Ok:
      dialog.dwCommonButtons = TDCBF_OK_BUTTON;
      dialog.nDefaultButton = IDOK;
      break;
    case MessageButtons::OkCancel:
      dialog.dwCommonButtons = TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON;
      dialog.nDefaultButton = IDOK;
      break;
    // The two buttons of our own join the common Cancel button, and Enter means Save.
    case MessageButtons::SaveDiscardCancel:
      dialog.dwCommonButtons = TDCBF_CANCEL_BUTTON;
      dialog.cButtons = 2;
      dialog.pButtons = three_way;
      dialog.nDefaultButton = kSave;
      break;
  }
  int pressed = IDCANCEL;
  // A box that could not be shown counts as Cancel, so a failure is never taken for an answer to
  // save or discard.
  if (FAILED(::TaskDialogIndirect(&dialog, &pressed, nullptr, nullptr))) return MessageChoice::Cancel;
  switch (pressed) {
    case IDOK: return MessageChoice::Ok;
    case kSave: return MessageChoice::Save;
    case kDiscard: return MessageChoice::Discard;
    default: return MessageChoice::Cancel;
  }
}

void show_message(AppWindow& caller, const Call& call, ReplyPtr reply) {
  auto request = message_request(call.args);
  if (!request) {
    reply->reject(request.error().message);
    return;
  }
  // Boxes a page asks for while one is shown wait their turn; those still
  // waiting when the window goes answer cancel.
  const MessageButtons buttons = request->buttons;
  // The first callback takes the request with it; the second, which answers for a box never shown,
  // needs the copy of the buttons made above.
  caller.message_boxes().push({
      [owner = caller.hwnd(), box = std::move(*request), reply](TurnQueue::Finish finish) {
        // From the message loop, not from inside the call that queued it.
        on_ui_thread([owner, box, reply, finish = std::move(finish)] {
          // The window can be destroyed between queueing and this point. The page's call is still
          // answered, as cancelled.
          const MessageChoice choice = ::IsWindow(owner) ? ask(owner, box) : MessageChoice::Cancel;
          reply->resolve(message_answer(box.buttons, choice));
          // Ends this box's turn, so it must run whichever way the box was answered, and only
          // after it has closed.
          finish();
        });
      },
      [reply, buttons] { reply->resolve(message_answer(buttons, MessageChoice::Cancel)); },
  });
}

// ---- Open and Save

// What the file system says about a default path; asking may block (a
// hung network share), so a pool thread asks.
struct DefaultPath {
  std::wstring absolute;  // empty when the path names nothing usable
  // True for "docs/report.pdf", false for a bare "report.pdf".
  bool names_folder = false;
  bool is_folder = false;
  bool exists = false;
};

DefaultPath probe_default_path(const std::string& given) {
  DefaultPath path;
  const auto text = wide_from_utf8(given);
  if (!text || text->empty()) return path;
  // Looked for in the text as given: the absolute form has a separator in any case and would tell
  // nothing.
  path.names_folder = text->find_first_of(L"\\/") != std::wstring::npos;
  // Relative paths start at the working directory.
  std::wstring absolute(MAX_PATH, L'\0');
  // When the buffer is too small, the call returns the size needed with the closing null; when it
  // fits, the length without it. For a path of 300 characters the first call, with room for 260,
  // returns 301; the buffer grows to 301, and the second call returns 300, which trims the null
  // away.
  for (;;) {
    const DWORD length = ::GetFullPathNameW(text->c_str(), static_cast<DWORD>(absolute.size()), absolute.data(), nullptr);
    if (length == 0) return path;
    const bool fits = length < absolute.size();
    absolute.resize(length);
    if (fits) break;
  }
  const DWORD attributes = ::GetFileAttributesW(absolute.c_str());
  // Any failure to read the attributes counts as not existing, including a folder the user may not
  // look into.
  path.exists = attributes != INVALID_FILE_ATTRIBUTES;
  path.is_folder = path.exists && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  path.absolute = std::move(absolute);
  return path;
}

// Empty when the shell cannot resolve the path, for example because nothing is there; the dialog
// then keeps its own starting folder.
ComPtr<IShellItem> shell_item(const std::wstring& path) {
  ComPtr<IShellItem> item;
  ::SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(item.put()));
  return item;
}

// Cuts the absolute path into folder and name, then sets only what dialog_start chose from the
// probed facts.
void apply_default_path(IFileDialog* dialog, const DefaultPath& path, bool save) {
  if (path.absolute.empty()) return;
  const DialogStart start = dialog_start(save, path.names_folder, path.is_folder, path.exists);
  const auto split = path.absolute.find_last_of(L"\\/");
  // In C:\docs\report.pdf the last separator is at 7, which gives the parent C:\docs and the name
  // report.pdf. For C:\report.pdf the parent comes out as "C:" and needs its backslash back.
  std::wstring parent = split == std::wstring::npos ? std::wstring() : path.absolute.substr(0, split);
  if (parent.ends_with(L':')) parent += L'\\';  // "C:" alone is the drive's current folder
  // A path that ends in a separator, such as C:\docs\, leaves the name empty, and no file name is
  // set.
  const std::wstring name = split == std::wstring::npos ? path.absolute : path.absolute.substr(split + 1);
  const std::wstring* folder = start.folder == DialogStart::Folder::Path     ? &path.absolute
                               : start.folder == DialogStart::Folder::Parent ? &parent
                                                                             : nullptr;
  if (folder && !folder->empty()) {
    if (const auto item = shell_item(*folder)) dialog->SetFolder(item.get());
  }
  if (start.name != DialogStart::Name::Unchanged && !name.empty()) dialog->SetFileName(name.c_str());
}

void set_filters(IFileDialog* dialog, const FileDialogRequest& request) {
  std::vector<std::wstring> names;
  std::vector<std::wstring> pattern_lists;
  for (const auto& filter : request.filters) {
    const std::string patterns = extension_patterns(filter.extensions);
    // A skipped filter is left out of both vectors, so one index means the same filter in each.
    if (patterns.empty()) continue;
    names.push_back(wide(filter.name));
    pattern_lists.push_back(wide(patterns));
  }
  if (pattern_lists.empty()) return;
  // These entries only point at the strings, so they are made once both vectors have stopped
  // growing: a later push_back could move the strings and leave the pointers dangling.
  std::vector<COMDLG_FILTERSPEC> types;
  for (std::size_t i = 0; i < pattern_lists.size(); ++i) types.push_back({names[i].c_str(), pattern_lists[i].c_str()});
  dialog->SetFileTypes(static_cast<UINT>(types.size()), types.data());
  // A name typed without an extension gets the first filter's.
  const std::wstring& first = pattern_lists.front();
  // Only a single pattern qualifies: "*.pdf" gives "pdf", while "*.png;*.jpg" sets no default. An
  // Open dialog gets none either.
  if (request.save && first.starts_with(L"*.") && first.find(L';') == std::wstring::npos) {
    dialog->SetDefaultExtension(first.c_str() + 2);
  }
}

// Nothing for an item without a file system path. The shell allocates the string, and CoTaskMemory
// frees it after the conversion.
std::optional<std::string> file_system_path(IShellItem* item) {
  CoTaskMemory<wchar_t> path;
  if (!item || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path.get()) return std::nullopt;
  return utf8_from_wide(path.get());
}

// The paths the user accepted; none when the dialog was cancelled.
std::vector<std::string> picked_paths(IFileDialog* dialog, bool multiple) {
  std::vector<std::string> picked;
  if (multiple) {
    ComPtr<IShellItemArray> items;
    // GetResults belongs to IFileOpenDialog, so that interface is asked for. The dialog is only
    // borrowed here: retain adds the reference that the temporary ComPtr releases, where adopt
    // would release the caller's.
    const auto open = ComPtr<IFileDialog>::retain(dialog).query<IFileOpenDialog>(IID_IFileOpenDialog);
    DWORD count = 0;
    if (!open || FAILED(open->GetResults(items.put())) || FAILED(items->GetCount(&count))) return picked;
    for (DWORD i = 0; i < count; ++i) {
      ComPtr<IShellItem> item;
      // One item that cannot be read is left out; the others still count.
      if (FAILED(items->GetItemAt(i, item.put()))) continue;
      // A path that is not Unicode text cannot reach the page.
      if (auto path = file_system_path(item.get())) picked.push_back(std::move(*path));
    }
    return picked;
  }
  ComPtr<IShellItem> item;
  if (SUCCEEDED(dialog->GetResult(item.put()))) {
    if (auto path = file_system_path(item.get())) picked.push_back(std::move(*path));
  }
  return picked;
}

void show_file_dialog(HWND owner, const FileDialogRequest& request, const DefaultPath& path, ReplyPtr reply,
                      PathGrants& grants) {
  // The window that asked went away while the default path was looked up.
  if (!::IsWindow(owner)) {
    reply->resolve(nullptr);
    return;
  }
  ComPtr<IFileDialog> dialog;
  const HRESULT made = ::CoCreateInstance(request.save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                          CLSCTX_INPROC_SERVER, IID_IFileDialog, reinterpret_cast<void**>(dialog.put()));
  if (FAILED(made)) {
    reply->reject(std::string(request.save ? "dialog.save" : "dialog.open") +
                  ": the file dialog cannot be shown: " + system_error_text(HRESULT_CODE(made)));
    return;
  }
  // Starts from the dialog's own defaults, to which the flags below are added.
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Paths only, and the working directory left as it is.
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
  if (request.save) options |= FOS_OVERWRITEPROMPT;
  if (!request.save) options |= FOS_FILEMUSTEXIST;
  if (request.multiple) options |= FOS_ALLOWMULTISELECT;
  if (request.directory) options |= FOS_PICKFOLDERS;
  dialog->SetOptions(options);
  dialog->SetTitle(wide(request.title).c_str());
  if (!request.directory) set_filters(dialog.get(), request);
  apply_default_path(dialog.get(), path, request.save);

  std::vector<std::string> picked;
  // Show blocks in a message loop of its own until the dialog closes. Cancelling comes back as a
  // failure code, so the list stays empty.
  if (SUCCEEDED(dialog->Show(owner))) picked = picked_paths(dialog.get(), request.multiple);
  // What the user picks becomes readable (and, saving, writable).
  if (request.save) {
    grants.grant_write(picked);
  } else {
    grants.grant_read(picked);
  }
  // Must follow the grant, since the page may use the paths as soon as the answer reaches it.
  reply->resolve(file_dialog_answer(request, picked));
}

void open_file_dialog(AppWindow& caller, const Call& call, ReplyPtr reply, bool save, PathGrants& grants) {
  auto request = file_dialog_request(call.args, save);
  if (!request) {
    reply->reject(request.error().message);
    return;
  }
  // Shown from the loop once a pool thread has looked the default path up.
  run_in_thread_pool([owner = caller.hwnd(), request = std::move(*request), reply, &grants] {
    DefaultPath path = probe_default_path(request.default_path);
    on_ui_thread([owner, request, path = std::move(path), reply, &grants] {
      show_file_dialog(owner, request, path, reply, grants);
    });
  });
}

}  // namespace

// The open and save routes share one function and differ in its flag. Both keep a reference to
// grants, which must therefore live as long as the routes.
void add_dialog_operations(RouteTable& routes, const WindowRoutes& windows, PathGrants& grants) {
  add_caller_route<AppWindow>(routes, windows.find, "dialog.message", show_message);
  add_caller_route<AppWindow>(routes, windows.find, "dialog.open",
                              [&grants](AppWindow& caller, const Call& call, ReplyPtr reply) {
                                open_file_dialog(caller, call, std::move(reply), false, grants);
                              });
  add_caller_route<AppWindow>(routes, windows.find, "dialog.save",
                              [&grants](AppWindow& caller, const Call& call, ReplyPtr reply) {
                                open_file_dialog(caller, call, std::move(reply), true, grants);
                              });
}

}  // namespace velira
