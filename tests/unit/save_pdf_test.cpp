#include "tests/support/files.h"
#include "host/core/save_pdf.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/core/percent_encoding.h"

namespace velira {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

class CapturingReply : public Reply {
 public:
  void resolve(const nlohmann::json& value) override {
    ++calls;
    resolved = value;
  }
  void reject(const std::string& error) override {
    ++calls;
    rejected = error;
  }
  int calls = 0;
  std::optional<nlohmann::json> resolved;
  std::optional<std::string> rejected;
};

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

using test::read_file;
using test::write_file;

CommandRequest bytes_request(std::optional<std::string> header, Bytes body) {
  CommandRequest request;
  if (header) request.headers["x-save-path"] = *header;
  request.headers["content-type"] = "application/octet-stream";
  request.body_kind = CommandRequest::BodyKind::Bytes;
  request.body = std::move(body);
  return request;
}

CommandRequest json_request(std::optional<std::string> header, std::string_view json = "{}") {
  CommandRequest request;
  if (header) request.headers["x-save-path"] = *header;
  request.headers["content-type"] = "application/json";
  request.body_kind = CommandRequest::BodyKind::Json;
  request.body = bytes_of(json);
  return request;
}

// Runs the registered command as the bridge does; the error text, or
// empty when it replied null.
std::optional<std::string> dispatch(const CommandRequest& request) {
  CommandTable table;
  add_save_pdf_command(table);
  auto reply = std::make_shared<CapturingReply>();
  EXPECT_TRUE(table.dispatch("save_pdf", request, reply));
  EXPECT_EQ(reply->calls, 1);
  if (reply->rejected) return reply->rejected;
  EXPECT_EQ(reply->resolved, nlohmann::json(nullptr));
  return std::nullopt;
}

std::optional<std::string> save(const fs::path& path, std::string_view content) {
  return dispatch(bytes_request(percent_encode_component(path.string()), bytes_of(content)));
}

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// Sets or clears the immutable attribute; false where the file system or
// the process's privileges do not allow it.
bool set_immutable(const fs::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

class SavePdf : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velira-save-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

// ---------------------------------------------------------------- errors

TEST(SavePdfErrors, SystemErrorTextIsTheMessageAndTheCode) {
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(system_error_text(ENOSPC), "No space left on device (os error 28)");
  EXPECT_EQ(system_error_text(EISDIR), "Is a directory (os error 21)");
}

TEST(SavePdfErrors, HeaderAndBodyErrorsTable) {
  struct Case {
    const char* what;
    CommandRequest request;
    std::string error;
  };
  const std::string nowhere = "%2Fnonexistent-velira%2Fa.pdf";
  const Case cases[] = {
      {"no header", bytes_request(std::nullopt, bytes_of("x")), "missing x-save-path header"},
      {"no header wins over a JSON body", json_request(std::nullopt), "missing x-save-path header"},
      {"no header, no body", CommandRequest{}, "missing x-save-path header"},
      {"a Latin-1 byte", bytes_request("/tmp/\xE9t\xE9.pdf", {}), "failed to convert header to a str"},
      {"raw UTF-8 letters", bytes_request("/tmp/\xC3\xA9.pdf", {}), "failed to convert header to a str"},
      {"DEL", bytes_request("/tmp/a\x7F.pdf", {}), "failed to convert header to a str"},
      {"line feed", bytes_request("/tmp/a\n.pdf", {}), "failed to convert header to a str"},
      {"NUL byte", bytes_request(std::string("/tmp/a\0.pdf", 10), {}), "failed to convert header to a str"},
      {"header check before the body check", json_request("\xC3\xA9"), "failed to convert header to a str"},
      {"lone lead byte at the end", bytes_request("%C3", {}), "incomplete utf-8 byte sequence from index 0"},
      {"3-byte sequence cut short", bytes_request("ab%E2%82", {}), "incomplete utf-8 byte sequence from index 2"},
      {"4-byte sequence cut short", bytes_request("%C3%A9%F0%9F%98", {}),
       "incomplete utf-8 byte sequence from index 2"},
      {"byte 0xFF", bytes_request("%FF", {}), "invalid utf-8 sequence of 1 bytes from index 0"},
      {"stray continuation byte", bytes_request("a%80b", {}), "invalid utf-8 sequence of 1 bytes from index 1"},
      {"overlong form", bytes_request("%C0%AF", {}), "invalid utf-8 sequence of 1 bytes from index 0"},
      {"surrogate", bytes_request("x%ED%A0%80", {}), "invalid utf-8 sequence of 1 bytes from index 1"},
      {"bad second byte of 3", bytes_request("%E2%28%A1", {}), "invalid utf-8 sequence of 1 bytes from index 0"},
      {"bad third byte of 3", bytes_request("%C3%A9%E2%82%28", {}),
       "invalid utf-8 sequence of 2 bytes from index 2"},
      {"bad fourth byte of 4", bytes_request("%F0%9F%98%28", {}), "invalid utf-8 sequence of 3 bytes from index 0"},
      {"above U+10FFFF", bytes_request("%F4%90%80%80", {}), "invalid utf-8 sequence of 1 bytes from index 0"},
      {"utf-8 check before the body check", json_request("%FF"), "invalid utf-8 sequence of 1 bytes from index 0"},
      {"JSON body", json_request(nowhere), "expected binary body"},
      {"JSON body holding an array", json_request(nowhere, "[1,2,3]"), "expected binary body"},
      {"no body at all", [&] {
         CommandRequest request;
         request.headers["x-save-path"] = nowhere;
         return request;
       }(),
       "expected binary body"},
      {"NUL in the decoded path", bytes_request("%2Ftmp%2Fa%00b.pdf", {}),
       "file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dispatch(c.request), c.error) << c.what;
  }
}

TEST_F(SavePdf, HeaderErrorsWriteNothing) {
  const std::string header = percent_encode_component((dir_ / "a.pdf").string());
  EXPECT_EQ(dispatch(json_request(header)), "expected binary body");
  EXPECT_EQ(dispatch(bytes_request(header + "%FF", bytes_of("x"))), "invalid utf-8 sequence of 1 bytes from index " +
                                                                         std::to_string((dir_ / "a.pdf").string().size()));
  EXPECT_TRUE(listing(dir_).empty());
}

TEST_F(SavePdf, HeaderNameIsCaseInsensitive) {
  // The bridge lower-cases names; the lookup does not depend on it.
  CommandRequest request = bytes_request(std::nullopt, bytes_of("abc"));
  request.headers["x-save-path"] = percent_encode_component((dir_ / "c.pdf").string());
  EXPECT_EQ(dispatch(request), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "c.pdf"), "abc");
}

TEST_F(SavePdf, TabInTheHeaderIsAllowed) {
  const std::string header = percent_encode_component(dir_.string()) + "%2Fa\tb.pdf";
  EXPECT_EQ(dispatch(bytes_request(header, bytes_of("tab"))), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a\tb.pdf"), "tab");
}

// ---------------------------------------------------- write and rename

TEST_F(SavePdf, MissingFolderFailsOnTheWriteAndCreatesNothing) {
  EXPECT_EQ(save(dir_ / "missing" / "a.pdf", "data"), "No such file or directory (os error 2)");
  EXPECT_TRUE(listing(dir_).empty());
}

TEST_F(SavePdf, PathThroughAFileFailsWithNotADirectory) {
  write_file(dir_ / "file", "x");
  EXPECT_EQ(save(dir_ / "file" / "a.pdf", "data"), "Not a directory (os error 20)");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"file"});
}

TEST_F(SavePdf, TargetThatIsAFolderIsRefusedAndNothingIsWritten) {
  fs::create_directory(dir_ / "folder.pdf");
  write_file(dir_ / "folder.pdf" / "inside", "keep");
  EXPECT_EQ(save(dir_ / "folder.pdf", "data"), "Is a directory (os error 21)");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"folder.pdf"});
  EXPECT_EQ(read_file(dir_ / "folder.pdf" / "inside"), "keep");
  fs::create_directory(dir_ / "empty");
  EXPECT_EQ(save(dir_ / "empty", "data"), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(dir_ / "empty"));
}

TEST_F(SavePdf, PathsEndingInASlashOrDotNameFoldersAndWriteNothing) {
  fs::create_directory(dir_ / "sub");
  write_file(dir_ / "file.pdf", "old");
  const std::string base = dir_.string();
  // The temporary file would otherwise be "sub/.vl-saving", inside the folder.
  EXPECT_EQ(save(base + "/sub/", "data"), "Is a directory (os error 21)");
  EXPECT_EQ(save(base + "/sub/.", "data"), "Is a directory (os error 21)");
  EXPECT_EQ(save(base + "/sub/..", "data"), "Is a directory (os error 21)");
  EXPECT_EQ(save(base + "/file.pdf/", "data"), "Not a directory (os error 20)");
  EXPECT_EQ(save(base + "/none/", "data"), "No such file or directory (os error 2)");
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{"file.pdf", "sub"}));
  EXPECT_TRUE(listing(dir_ / "sub").empty());
  EXPECT_EQ(read_file(dir_ / "file.pdf"), "old");
}

TEST_F(SavePdf, EmptyPathIsRefusedAndNothingIsWritten) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  EXPECT_EQ(dispatch(bytes_request("", bytes_of("data"))), "No such file or directory (os error 2)");
  fs::current_path(before);
  EXPECT_TRUE(listing(dir_).empty());  // no ".vl-saving" in the working folder
}

// A read-only folder: creating the temporary file is refused.
// Root ignores permission bits, so as root the save runs in a child process
// that has given up root (user and group nobody).
TEST_F(SavePdf, ReadOnlyFolderFailsWithPermissionDenied) {
  const fs::path folder = dir_ / "read-only";
  fs::create_directory(folder);
  write_file(folder / "a.pdf", "old");
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder / "a.pdf", fs::perms::all);  // writable file, read-only folder

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(3);
    }
    const auto error = save(folder / "a.pdf", "new");
    const std::string text = error.value_or("<saved>");
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "cannot give up root in the child";
  EXPECT_EQ(text, "Permission denied (os error 13)");
  EXPECT_EQ(read_file(folder / "a.pdf"), "old");
  EXPECT_EQ(listing(folder), std::vector<std::string>{"a.pdf"});
}

// A folder with the immutable attribute refuses new entries even to root.
TEST_F(SavePdf, ImmutableFolderFailsWithOperationNotPermitted) {
  const fs::path folder = dir_ / "locked";
  fs::create_directory(folder);
  write_file(folder / "a.pdf", "old");
  if (!set_immutable(folder, true)) GTEST_SKIP() << "cannot set the immutable attribute here (needs root on ext4, xfs, btrfs or tmpfs)";
  const auto error = save(folder / "a.pdf", "new");
  set_immutable(folder, false);
  EXPECT_EQ(error, "Operation not permitted (os error 1)");
  EXPECT_EQ(read_file(folder / "a.pdf"), "old");
  EXPECT_EQ(listing(folder), std::vector<std::string>{"a.pdf"});
}

// The rename fails after a complete write: the temporary file is deleted
// and the target is unchanged (Linux's counterpart of a locked target).
TEST_F(SavePdf, FailedRenameDeletesTheTemporaryFileAndKeepsTheTarget) {
  write_file(dir_ / "a.pdf", "old content");
  if (!set_immutable(dir_ / "a.pdf", true)) GTEST_SKIP() << "cannot set the immutable attribute here (needs root on ext4, xfs, btrfs or tmpfs)";
  const auto error = save(dir_ / "a.pdf", "new content");
  set_immutable(dir_ / "a.pdf", false);
  EXPECT_EQ(error, "Operation not permitted (os error 1)");
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "old content");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.pdf"});
}

TEST_F(SavePdf, TemporaryPathThatIsASymlinkIsNotFollowed) {
  write_file(dir_ / "victim", "precious");
  write_file(dir_ / "a.pdf", "old");
  fs::create_symlink(dir_ / "victim", dir_ / "a.pdf.vl-saving");
  EXPECT_EQ(save(dir_ / "a.pdf", "new"), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(dir_ / "victim"), "precious");
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "old");
}

TEST_F(SavePdf, TemporaryPathThatIsAFolderFailsTheWrite) {
  write_file(dir_ / "a.pdf", "old");
  fs::create_directory(dir_ / "a.pdf.vl-saving");
  EXPECT_EQ(save(dir_ / "a.pdf", "new"), "Is a directory (os error 21)");
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "old");
}

// ---------------------------------------------------------------- saves

TEST_F(SavePdf, EmptyBodyGivesAnEmptyFile) {
  write_file(dir_ / "a.pdf", "old content");
  EXPECT_EQ(save(dir_ / "a.pdf", ""), std::nullopt);
  EXPECT_TRUE(fs::exists(dir_ / "a.pdf"));
  EXPECT_EQ(fs::file_size(dir_ / "a.pdf"), 0u);
  EXPECT_EQ(save(dir_ / "new.pdf", ""), std::nullopt);
  EXPECT_EQ(fs::file_size(dir_ / "new.pdf"), 0u);
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{"a.pdf", "new.pdf"}));
}

TEST_F(SavePdf, NewTargetIsCreatedByTheRename) {
  const std::string content("%PDF-1.7\n\0\xFF binary", 19);
  EXPECT_EQ(save(dir_ / "new.pdf", content), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "new.pdf"), content);
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"new.pdf"});
}

TEST_F(SavePdf, ExistingTargetIsReplacedAsANewFile) {
  write_file(dir_ / "a.pdf", "old content that is longer");
  struct stat before {};
  ASSERT_EQ(::stat((dir_ / "a.pdf").c_str(), &before), 0);
  EXPECT_EQ(save(dir_ / "a.pdf", "new"), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "new");
  struct stat after {};
  ASSERT_EQ(::stat((dir_ / "a.pdf").c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // renamed into place, not written in place
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.pdf"});
}

TEST_F(SavePdf, LeftoverTemporaryFileIsReused) {
  write_file(dir_ / "a.pdf", "old");
  write_file(dir_ / "a.pdf.vl-saving", std::string(10000, 'x'));
  EXPECT_EQ(save(dir_ / "a.pdf", "short"), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "short");  // truncated, not overwritten in part
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.pdf"});
}

TEST_F(SavePdf, TwoSavesInARow) {
  EXPECT_EQ(save(dir_ / "a.pdf", "first"), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "first");
  EXPECT_EQ(save(dir_ / "a.pdf", "second, longer"), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "second, longer");
  EXPECT_EQ(save(dir_ / "a.pdf", "3"), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "3");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.pdf"});
}

TEST_F(SavePdf, LargeBody) {
  std::string content(24u << 20, '\0');
  for (std::size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>(i >> 12);
  content.back() = 'E';
  EXPECT_EQ(save(dir_ / "big.pdf", content), std::nullopt);
  EXPECT_TRUE(read_file(dir_ / "big.pdf") == content);
}

TEST_F(SavePdf, PathWithSpacesAndNonAsciiLetters) {
  const std::string name = "R\xC3\xA9sum\xC3\xA9 \xC3\xBC\xC3\xA7 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x84.pdf";
  fs::create_directory(dir_ / "my folder");
  const std::string header = percent_encode_component((dir_ / "my folder" / name).string());
  EXPECT_EQ(header.find(' '), std::string::npos);
  EXPECT_EQ(dispatch(bytes_request(header, bytes_of("letters"))), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "my folder" / name), "letters");
}

TEST_F(SavePdf, PercentKeptWhereNotFollowedByTwoHexDigits) {
  const std::string base = percent_encode_component(dir_.string()) + "%2F";
  EXPECT_EQ(dispatch(bytes_request(base + "100%.pdf", bytes_of("a"))), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "100%.pdf"), "a");
  EXPECT_EQ(dispatch(bytes_request(base + "x%zz+y.pdf", bytes_of("b"))), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "x%zz+y.pdf"), "b");
  EXPECT_EQ(dispatch(bytes_request(base + "ends%4", bytes_of("c"))), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "ends%4"), "c");
  EXPECT_EQ(dispatch(bytes_request(base + "ends%", bytes_of("d"))), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "ends%"), "d");
  EXPECT_EQ(dispatch(bytes_request(base + "%25%41%4a%4A.pdf", bytes_of("e"))), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "%AJJ.pdf"), "e");
}

TEST_F(SavePdf, RelativePathResolvesAgainstTheWorkingFolder) {
  const fs::path before = fs::current_path();
  fs::create_directory(dir_ / "sub");
  fs::current_path(dir_);
  const auto error = dispatch(bytes_request("sub%2Frel.pdf", bytes_of("relative")));
  const auto bare = dispatch(bytes_request("bare.pdf", bytes_of("bare")));
  fs::current_path(before);
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(bare, std::nullopt);
  EXPECT_EQ(read_file(dir_ / "sub" / "rel.pdf"), "relative");
  EXPECT_EQ(read_file(dir_ / "bare.pdf"), "bare");
}

TEST_F(SavePdf, ExistingTargetKeepsItsPermissionBits) {
  for (const mode_t mode : {0600, 0640, 0755, 0444, 0000}) {
    write_file(dir_ / "a.pdf", "old");
    ASSERT_EQ(::chmod((dir_ / "a.pdf").c_str(), mode), 0);
    EXPECT_EQ(save(dir_ / "a.pdf", "new"), std::nullopt) << std::oct << mode;
    EXPECT_EQ(mode_of(dir_ / "a.pdf"), mode) << std::oct << mode;
    ASSERT_EQ(::chmod((dir_ / "a.pdf").c_str(), 0600), 0);
    EXPECT_EQ(read_file(dir_ / "a.pdf"), "new");
    fs::remove(dir_ / "a.pdf");
  }
}

TEST_F(SavePdf, SetIdBitsAreNotCarriedOver) {
  write_file(dir_ / "a.pdf", "old");
  ASSERT_EQ(::chmod((dir_ / "a.pdf").c_str(), 06755), 0);
  EXPECT_EQ(save(dir_ / "a.pdf", "new"), std::nullopt);
  EXPECT_EQ(mode_of(dir_ / "a.pdf"), 0755u);
}

TEST_F(SavePdf, NewTargetGetsTheDefaultMode) {
  const mode_t old_mask = ::umask(027);
  const auto error = save(dir_ / "a.pdf", "new");
  ::umask(old_mask);
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(mode_of(dir_ / "a.pdf"), 0640u);
}

// On Linux a read-only file in a writable folder is replaced (the folder's
// permissions govern a rename); it keeps its read-only mode.
TEST_F(SavePdf, ReadOnlyTargetIsReplacedAndStaysReadOnly) {
  write_file(dir_ / "a.pdf", "old");
  ASSERT_EQ(::chmod((dir_ / "a.pdf").c_str(), 0444), 0);
  EXPECT_EQ(save(dir_ / "a.pdf", "new"), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "new");
  EXPECT_EQ(mode_of(dir_ / "a.pdf"), 0444u);
}

// The rename replaces a symbolic link itself; the file it pointed to stays.
TEST_F(SavePdf, SymlinkTargetIsReplacedByTheNewFile) {
  write_file(dir_ / "real.pdf", "real");
  ASSERT_EQ(::chmod((dir_ / "real.pdf").c_str(), 0640), 0);
  fs::create_symlink(dir_ / "real.pdf", dir_ / "link.pdf");
  EXPECT_EQ(save(dir_ / "link.pdf", "new"), std::nullopt);
  EXPECT_FALSE(fs::is_symlink(dir_ / "link.pdf"));
  EXPECT_EQ(read_file(dir_ / "link.pdf"), "new");
  EXPECT_EQ(read_file(dir_ / "real.pdf"), "real");
  EXPECT_EQ(mode_of(dir_ / "link.pdf"), 0640u);
}

// ---------------------------------------------------- helpers it relies on

TEST(SavePdfDecoding, PercentDecodeFollowsPart13) {
  EXPECT_EQ(percent_decode("C%3A%5CDocs%5Ca%20b.pdf"), "C:\\Docs\\a b.pdf");
  EXPECT_EQ(percent_decode("a%4"), "a%4");
  EXPECT_EQ(percent_decode("a%"), "a%");
  EXPECT_EQ(percent_decode("%%41"), "%A");
  EXPECT_EQ(percent_decode("%4g%g4"), "%4g%g4");
  EXPECT_EQ(percent_decode("a+b"), "a+b");
  EXPECT_EQ(percent_decode("%c3%A9"), "\xC3\xA9");
  EXPECT_EQ(percent_decode("%252F"), "%2F");  // decoded once
}

}  // namespace
}  // namespace velira
