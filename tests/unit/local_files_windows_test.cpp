// The local-file reader and the save target rules with Windows paths.

#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/core/local_files.h"
#include "host/core/local_paths.h"
#include "host/core/regular_file.h"
#include "host/core/wide_text_windows.h"
#include "tests/support/failure.h"
#include "tests/support/scratch_folder.h"

namespace velira {
namespace {

namespace fs = std::filesystem;

void write_file(const std::string& path, const std::string& content) {
  const HANDLE file = ::CreateFileW(wide_from_utf8(path).value().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
  DWORD done = 0;
  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &done, nullptr);
  ::CloseHandle(file);
}

std::string read_all(int fd) {
  std::string content;
  char buffer[256];
  int got;
  while ((got = ::_read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(got));
  return content;
}

BodyReader body(std::string text) {
  return [text, sent = false](void* buffer, std::size_t size) mutable -> std::optional<std::size_t> {
    if (sent) return 0;
    sent = true;
    const std::size_t n = std::min(size, text.size());
    std::memcpy(buffer, text.data(), n);
    return n;
  };
}

TEST(WindowsLocalFilePath, DriveLetterAndUncPathsEncodedOrNot) {
  const struct {
    const char* url_path;
    const char* expected;  // nullptr: no path
  } cases[] = {
      {"/C%3A%5CDocs%5Ca%20b.pdf", "C:\\Docs\\a b.pdf"},
      {"/C:/Docs/a.pdf", "C:\\Docs\\a.pdf"},  // written plainly
      {"/c%3A%2FDocs%2F%C3%BCber.pdf", "c:\\Docs\\\u00fcber.pdf"},
      {"/%5C%5Csrv%5Cshare%5Ca.pdf", "\\\\srv\\share\\a.pdf"},
      {"/relative.pdf", nullptr},
      {"/C:a.pdf", nullptr},  // relative to the drive's current folder
      {"/%5CDocs%5Ca.pdf", nullptr},
      {"/", nullptr},
      {"", nullptr},
      {"/C%3A%5Ca%00.pdf", nullptr},
  };
  for (const auto& c : cases) {
    const auto path = local_file_path(c.url_path);
    if (c.expected) {
      EXPECT_EQ(path.value_or("(none)"), c.expected) << c.url_path;
    } else {
      EXPECT_FALSE(path) << c.url_path << " -> " << path.value_or("");
    }
  }
}

TEST(WindowsLocalFilePath, AbsolutePaths) {
  for (const char* path : {"C:\\a.pdf", "z:/a.pdf", "\\\\srv\\share\\a.pdf", "\\\\?\\C:\\a.pdf"}) {
    EXPECT_TRUE(is_absolute_path(path)) << path;
  }
  for (const char* path : {"a.pdf", "C:a.pdf", "\\a.pdf", "/a.pdf", "\\\\\\a.pdf", "1:\\a.pdf", ""}) {
    EXPECT_FALSE(is_absolute_path(path)) << path;
  }
}

TEST(WindowsSaveTarget, OnlyAbsolutePathsTheSaveDialogChose) {
  PathGrants grants;
  grants.grant_write({"C:\\Docs\\ok.pdf"});
  const auto request = [](const char* header) {
    CommandRequest r;
    r.headers["x-save-path"] = header;
    r.body_kind = CommandRequest::BodyKind::Bytes;
    return r;
  };
  EXPECT_EQ(test::failure(save_target(request("C%3A%5CDocs%5Cok.pdf"), grants)), std::nullopt);
  EXPECT_EQ(save_target(request("C%3A%5CDocs%5Cok.pdf"), grants)->path, "C:\\Docs\\ok.pdf");
  EXPECT_EQ(test::failure(save_target(request("C%3A%5CDocs%5Cother.pdf"), grants)),
            "saving to C:\\Docs\\other.pdf is not allowed: it was not chosen in the Save dialog");
  EXPECT_EQ(test::failure(save_target(request("rel%5Ca.pdf"), grants)), "the save path must be absolute: rel\\a.pdf");
  EXPECT_EQ(test::failure(save_target(request("%2Fdocs%2Fok.pdf"), grants)), "the save path must be absolute: /docs/ok.pdf");
}

class WindowsRegularFile : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return utf8(dir_ / wide_from_utf8(name).value()); }
  static std::string utf8(const fs::path& p) { return utf8_from_wide(p.wstring()).value(); }
  test::ScratchFolder scratch_{"velira-regular-"};
  const fs::path& dir_ = scratch_.path();
};

TEST_F(WindowsRegularFile, OpensRegularFilesWithTheirSizeAndAVersion) {
  const std::string file = path("\u00e9t\u00e9.pdf");
  write_file(file, "%PDF-1.7 body");
  auto opened = open_regular_file(file);
  ASSERT_TRUE(opened.fd) << opened.error;
  EXPECT_EQ(opened.size, 13u);
  EXPECT_EQ(read_all(opened.fd.get()), "%PDF-1.7 body");
  EXPECT_TRUE(opened.validator.starts_with("\"") && opened.validator.ends_with("\"")) << opened.validator;
  EXPECT_EQ(open_regular_file(file).validator, opened.validator);
}

TEST_F(WindowsRegularFile, FoldersAndMissingFilesAreRefused) {
  const auto folder = open_regular_file(utf8(dir_));
  EXPECT_FALSE(folder.fd);
  EXPECT_EQ(folder.status, 404);
  EXPECT_EQ(folder.error, "is a folder: " + utf8(dir_));
  const std::string missing = path("missing.pdf");
  const auto gone = open_regular_file(missing);
  EXPECT_FALSE(gone.fd);
  EXPECT_EQ(gone.status, 404);
  EXPECT_TRUE(gone.error.ends_with("(os error 2): " + missing)) << gone.error;
  EXPECT_EQ(open_regular_file(path("none\\a.pdf")).status, 404);
}

TEST_F(WindowsRegularFile, ASaveGivesTheFileANewVersion) {
  const std::string file = path("doc.pdf");
  write_file(file, "%PDF-1.7 old");
  const std::string before = open_regular_file(file).validator;
  ASSERT_EQ(test::failure(save_streamed(file, body("%PDF-1.7 new"))).value_or(""), "");
  const auto after = open_regular_file(file);
  EXPECT_EQ(read_all(after.fd.get()), "%PDF-1.7 new");
  EXPECT_NE(after.validator, before);
}

TEST_F(WindowsRegularFile, ASaveOnABaseCopiesItsBytesThenTheBodyAndRefusesAChangedBase) {
  const std::string original = path("doc.pdf");
  write_file(original, "%PDF-1.7 original bytes\n");
  const SaveBase base{original, 24, open_regular_file(original).validator};
  ASSERT_EQ(test::failure(save_streamed(path("copy.pdf"), body("update\n"), base)).value_or(""), "");
  EXPECT_EQ(read_all(open_regular_file(path("copy.pdf")).fd.get()), "%PDF-1.7 original bytes\nupdate\n");

  const SaveBase stale{original, 24, "\"0-0-0-0\""};
  EXPECT_EQ(test::failure(save_streamed(path("copy.pdf"), body("x"), stale)).value_or(""),
            "the file changed on disk since it was opened: " + original);
  const SaveBase longer{original, 25, base.validator};
  EXPECT_EQ(test::failure(save_streamed(path("copy.pdf"), body("x"), longer)).value_or(""),
            "the file changed on disk since it was opened: " + original);
  EXPECT_EQ(read_all(open_regular_file(path("copy.pdf")).fd.get()), "%PDF-1.7 original bytes\nupdate\n");
}

TEST_F(WindowsRegularFile, SameFileWhateverTheCaseSeparatorsAndDots) {
  const std::string open = path("Doc.pdf");
  write_file(open, "x");
  write_file(path("other.pdf"), "y");
  std::string upper = open;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string slashes = open;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  EXPECT_TRUE(replaces_same_file(open, open));
  EXPECT_TRUE(replaces_same_file(upper, open)) << upper;
  EXPECT_TRUE(replaces_same_file(slashes, open)) << slashes;
  EXPECT_TRUE(replaces_same_file(utf8(dir_) + "\\.\\sub\\..\\Doc.pdf", open));
  EXPECT_FALSE(replaces_same_file(path("other.pdf"), open));
  EXPECT_FALSE(replaces_same_file(path("gone.pdf"), open));
  EXPECT_FALSE(replaces_same_file("", open));

  const auto key = file_identity(open);
  ASSERT_TRUE(key);
  for (const auto& spelling : {upper, slashes, utf8(dir_) + "\\.\\sub\\..\\Doc.pdf"}) {
    EXPECT_EQ(file_identity(spelling), key) << spelling;
  }
  EXPECT_NE(file_identity(path("other.pdf")), key);
  EXPECT_FALSE(file_identity(path("gone.pdf")));
}

}  // namespace
}  // namespace velira
