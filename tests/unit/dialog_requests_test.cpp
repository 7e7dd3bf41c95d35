/*
 * Follows a dialog call from the page's JSON to the JSON it gets back, without showing a window. A
 * request is read into a struct or refused with an error text, and the user's choice is then
 * turned into the answer. The shape of that answer depends on the request, on its buttons for a
 * message box and on `multiple` for a file dialog. The rules for a dialog's starting place and for
 * Windows filter patterns are checked here too.
 */
#include "host/core/dialog_requests.h"

#include <gtest/gtest.h>

#include "host/core/file_filter.h"

namespace velira {
namespace {

using nlohmann::json;

TEST(MessageRequest, ReadsTheBoxAndFillsTheTitle) {
  const auto plain = message_request(json{{"text", "Saved."}});
  // Asserted and not just expected, because the lines below read through the result, which holds
  // no request after a refusal.
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->text, "Saved.");
  EXPECT_EQ(plain->title, "Velira PDF");
  EXPECT_EQ(plain->kind, MessageKind::Info);
  EXPECT_EQ(plain->buttons, MessageButtons::Ok);

  const auto asked = message_request(
      json{{"text", "Keep?"}, {"title", "Edits"}, {"kind", "warning"}, {"buttons", "save_discard_cancel"}});
  ASSERT_TRUE(asked.ok());
  EXPECT_EQ(asked->title, "Edits");
  EXPECT_EQ(asked->kind, MessageKind::Warning);
  EXPECT_EQ(asked->buttons, MessageButtons::SaveDiscardCancel);
  EXPECT_EQ(message_request(json{{"kind", "error"}, {"buttons", "ok_cancel"}})->kind, MessageKind::Error);
  // A JSON null counts as a missing field: it takes the default and does not fail the check for
  // strings.
  EXPECT_EQ(message_request(json{{"title", nullptr}, {"kind", nullptr}})->kind, MessageKind::Info);
}

// A wrong type and an unknown word are refused differently: the first names the fields, the second
// quotes the word and lists the accepted ones. The texts are compared whole, so a change in
// wording must be made here as well.
TEST(MessageRequest, RefusesWithThePagesTexts) {
  EXPECT_EQ(message_request(json{{"text", 3}}).error().message,
            "dialog.message: text, title, kind and buttons must be strings");
  EXPECT_EQ(message_request(json{{"kind", "question"}}).error().message,
            "dialog.message: unknown kind question (info, warning or error)");
  EXPECT_EQ(message_request(json{{"buttons", "yes_no"}}).error().message,
            "dialog.message: unknown buttons yes_no (ok, ok_cancel or save_discard_cancel)");
}

// Boxes with one or two buttons answer with a boolean, the three-button box with a word.
TEST(MessageAnswer, TrueForOkOnlyAndThreeWordsForTheQuestion) {
  EXPECT_EQ(message_answer(MessageButtons::Ok, MessageChoice::Ok), json(true));
  EXPECT_EQ(message_answer(MessageButtons::Ok, MessageChoice::Cancel), json(false));
  EXPECT_EQ(message_answer(MessageButtons::OkCancel, MessageChoice::Ok), json(true));
  EXPECT_EQ(message_answer(MessageButtons::OkCancel, MessageChoice::Cancel), json(false));
  EXPECT_EQ(message_answer(MessageButtons::SaveDiscardCancel, MessageChoice::Save), json("save"));
  EXPECT_EQ(message_answer(MessageButtons::SaveDiscardCancel, MessageChoice::Discard), json("discard"));
  EXPECT_EQ(message_answer(MessageButtons::SaveDiscardCancel, MessageChoice::Cancel), json("cancel"));
  // `Ok` is not a button of this box. It is answered as `cancel`, the one word that neither saves
  // nor throws away the edits.
  EXPECT_EQ(message_answer(MessageButtons::SaveDiscardCancel, MessageChoice::Ok), json("cancel"));
}

TEST(FileDialogRequest, ReadsOpenAndSave) {
  // The last argument of `file_dialog_request` tells the two dialogs apart: false opens, true
  // saves.
  const auto open = file_dialog_request(
      json{{"multiple", true},
           {"defaultPath", "/home/a/report.pdf"},
           {"filters", json::array({json{{"name", "PDF"}, {"extensions", {"pdf", ".PDF", ""}}},
                                    json{{"extensions", {"png", "jpg"}}}})}},
      false);
  ASSERT_TRUE(open.ok());
  EXPECT_TRUE(open->multiple);
  EXPECT_FALSE(open->directory);
  EXPECT_EQ(open->title, "Open");
  EXPECT_EQ(open->default_path, "/home/a/report.pdf");
  ASSERT_EQ(open->filters.size(), 2u);
  EXPECT_EQ(open->filters[0].name, "PDF");
  // The leading dot is removed and the empty entry left out, but letter case stays: `pdf`, `.PDF`
  // and an empty string become `pdf` and `PDF`.
  EXPECT_EQ(open->filters[0].extensions, (std::vector<std::string>{"pdf", "PDF"}));
  // A filter without a name is given one made from its extensions.
  EXPECT_EQ(open->filters[1].name, "*.png, *.jpg");

  EXPECT_EQ(file_dialog_request(json{{"directory", true}}, false)->title, "Open Folder");
  // Both flags are accepted when saving but turned off, since the save dialog asks for a single
  // file.
  const auto save = file_dialog_request(json{{"multiple", true}, {"directory", true}, {"title", "Export"}}, true);
  ASSERT_TRUE(save.ok());
  EXPECT_FALSE(save->multiple);
  EXPECT_FALSE(save->directory);
  EXPECT_EQ(save->title, "Export");
  EXPECT_EQ(file_dialog_request(json::object(), true)->title, "Save As");
  EXPECT_TRUE(file_dialog_request(json{{"filters", nullptr}}, true)->filters.empty());
}

TEST(FileDialogRequest, RefusesWithThePagesTexts) {
  // Both dialogs share this text; only the prefix changes with the last argument.
  const std::string fields = "multiple and directory must be true or false, defaultPath and title strings";
  EXPECT_EQ(file_dialog_request(json{{"multiple", "yes"}}, false).error().message, "dialog.open: " + fields);
  EXPECT_EQ(file_dialog_request(json{{"defaultPath", 1}}, true).error().message, "dialog.save: " + fields);
  const std::string filters = "filters must be a list of { name, extensions: [strings] }";
  // Each value breaks the shape at another depth: no list, an entry that is no object, an object
  // without extensions, a number as extension and a number as name.
  for (const json& wrong : {json("pdf"), json::array({"pdf"}), json::array({json{{"name", "x"}}}),
                            json::array({json{{"extensions", {1}}}}),
                            json::array({json{{"name", 2}, {"extensions", {"pdf"}}}})}) {
    EXPECT_EQ(file_dialog_request(json{{"filters", wrong}}, false).error().message, "dialog.open: " + filters)
        << wrong.dump();
  }
}

TEST(FileDialogAnswer, NullAPathOrAList) {
  const auto one = *file_dialog_request(json::object(), false);
  const auto several = *file_dialog_request(json{{"multiple", true}}, false);
  // No paths means the dialog was cancelled, and the page gets null even where it asked for
  // several files, not an empty list.
  EXPECT_EQ(file_dialog_answer(one, {}), json(nullptr));
  EXPECT_EQ(file_dialog_answer(several, {}), json(nullptr));
  // Without `multiple` the first path is the answer and the rest are ignored.
  EXPECT_EQ(file_dialog_answer(one, {"/a.pdf", "/b.pdf"}), json("/a.pdf"));
  EXPECT_EQ(file_dialog_answer(several, {"/a.pdf", "/b.pdf"}), json({"/a.pdf", "/b.pdf"}));
}

// The first flag is true when saving. A true third flag settles the matter: start in the path
// itself and leave the name alone. Otherwise the second flag decides between the parent folder and
// no change of folder. The name is then proposed when saving; when opening, it is selected only if
// the fourth flag is true.
TEST(DialogStart, FolderThereFileInItsFolderBareNameProposedWhenSaving) {
  using Folder = DialogStart::Folder;
  using Name = DialogStart::Name;
  const auto is = [](DialogStart start, Folder folder, Name name) {
    return start.folder == folder && start.name == name;
  };
  EXPECT_TRUE(is(dialog_start(false, true, true, true), Folder::Path, Name::Unchanged));
  EXPECT_TRUE(is(dialog_start(true, false, true, true), Folder::Path, Name::Unchanged));
  EXPECT_TRUE(is(dialog_start(true, true, false, false), Folder::Parent, Name::Propose));
  EXPECT_TRUE(is(dialog_start(true, false, false, true), Folder::Unchanged, Name::Propose));
  EXPECT_TRUE(is(dialog_start(false, true, false, true), Folder::Parent, Name::Select));
  EXPECT_TRUE(is(dialog_start(false, true, false, false), Folder::Parent, Name::Unchanged));
  EXPECT_TRUE(is(dialog_start(false, false, false, true), Folder::Unchanged, Name::Select));
}

// Windows separates patterns with `;`, so `a;b` would turn into two and is left out, like the
// empty entry and the lone dot. Letter case is kept as given, because Windows matches file names
// without regard to it.
TEST(FileFilter, WindowsSpecs) {
  EXPECT_EQ(extension_patterns({"pdf", ".PNG", "tar.gz"}), "*.pdf;*.PNG;*.tar.gz");
  EXPECT_EQ(extension_patterns({"*"}), "*");
  EXPECT_EQ(extension_patterns({"", ".", "a;b", "pdf"}), "*.pdf");
  EXPECT_EQ(extension_patterns({}), "");
}

}  // namespace
}  // namespace velira
