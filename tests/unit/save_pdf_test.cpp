/*
 * Exercises saving a PDF on Linux, from the request's header and body down to the files left on
 * disk. Most tests send a request through save or dispatch, get an error text or nothing, and then
 * look at the folder. A save writes a temporary file beside the target and renames it into place,
 * so the checks ask for two things: the target is either wholly old or wholly new, and no
 * temporary file stays behind. Cases that need limits or another user run in a child process; the
 * last tests drive AtomicSave directly through begin, write and commit.
 */
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/save_command.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "host/core/atomic_save.h"
#include "host/core/percent_encoding.h"
#include "host/core/utf8.h"

namespace velira {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

using test::read_file;
using test::write_file;

// Without a header value the header is left out altogether, which is a different case from an
// empty one: the first is a missing header, the second an empty path.
CommandRequest bytes_request(std::optional<std::string> header, Bytes body) {
  CommandRequest request;
  if (header) request.headers["x-save-path"] = *header;
  request.headers["content-type"] = "application/octet-stream";
  request.body_kind = CommandRequest::BodyKind::Bytes;
  request.body = std::move(body);
  return request;
}

// The body is passed as bytes here too; only its kind and the content type say that it is JSON.
CommandRequest json_request(std::optional<std::string> header, std::string_view json = "{}") {
  CommandRequest request;
  if (header) request.headers["x-save-path"] = *header;
  request.headers["content-type"] = "application/json";
  request.body_kind = CommandRequest::BodyKind::Json;
  request.body = bytes_of(json);
  return request;
}

// Runs save_pdf as the bridge's route does; the error text, or empty once
// the file is in place.
std::optional<std::string> dispatch(const CommandRequest& request) { return test::run_save_command(request); }

// The path is percent-encoded because the header may hold only plain ASCII; a raw non-ASCII letter
// would be refused before the path is looked at.
std::optional<std::string> save(const fs::path& path, std::string_view content) {
  return dispatch(bytes_request(percent_encode_component(path.string()), bytes_of(content)));
}

// Sorted because a directory is read in no set order. Names of all kinds are listed, temporary
// files included, so comparing with the expected names also proves that nothing was left over.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The mask keeps the set-id and sticky bits along with the nine permission bits. stat follows
// links, so for a link this is the mode of the file behind it.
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
  // The flags are read first and only one bit is changed, so the file's other attributes survive.
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// Runs `save` in a child process, after `prepare`, and returns its error
// text ("<saved>" on success), so limits and identities stay in the child.
std::string in_child(const std::function<bool()>& prepare, const std::function<std::optional<std::string>()>& save) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child < 0) return "<no fork>";
  // The child leaves through _exit, which skips the exit handlers and the buffered output it
  // inherited from the test process; otherwise both could run twice.
  if (child == 0) {
    ::close(pipe_fds[0]);
    // Exit code 3 is set aside for a failed preparation, so that it is not mistaken for a result
    // of the save.
    if (!prepare()) ::_exit(3);
    const std::string text = save().value_or("<saved>");
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  // Reads until the end of the pipe, which comes only because the parent closed its own writing
  // end first. Reading before waitpid also keeps a long text from blocking the child on a full
  // pipe.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal has no exit code, so this has to be asked before WEXITSTATUS.
  if (!WIFEXITED(status)) return "<child died>";
  if (WEXITSTATUS(status) == 3) return "<child could not prepare>";
  return text;
}

constexpr uid_t kNobody = 65534;

// Root passes every permission check, so checks that depend on them run
// in a child that has given up root (user and group nobody).
std::string as_nobody(const std::function<std::optional<std::string>()>& save) {
  // A process that is not root has nothing to give up and runs as it is. For root the order
  // matters: groups first and the user last, because after setuid the process may no longer change
  // its groups.
  return in_child([] { return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 &&
                                                   ::setuid(kNobody) == 0); },
                  save);
}

// A child whose files may grow to `limit` bytes: a longer write fails with
// EFBIG, like a full disk, without needing one.
std::string with_file_size_limit(rlim_t limit, const std::function<std::optional<std::string>()>& save) {
  // By default a write over the limit ends the process with SIGXFSZ. With the signal ignored, the
  // write returns EFBIG and the save can report it. The limit does not touch the pipe, so the
  // error text still reaches the parent.
  return in_child([limit] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{limit, limit};
    return ::setrlimit(RLIMIT_FSIZE, &rl) == 0;
  }, save);
}

// Everything under `folder`: names, contents, link texts and modes, to
// show that a refused save changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // Keyed by the path relative to the folder, so two snapshots can be compared directly, whatever
  // order the entries were read in.
  std::map<std::string, std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const auto name = entry.path().lexically_relative(folder).string();
    // lstat describes a link itself and not its target, so a link replaced by a file would show up
    // as a difference.
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    std::string what = std::to_string(info.st_mode) + " ";
    if (S_ISLNK(info.st_mode)) {
      what += "-> " + fs::read_symlink(entry.path()).string();
    } else if (S_ISREG(info.st_mode)) {
      what += read_file(entry.path());
    }
    seen[name] = what;
  }
  return seen;
}

// Gives each test a fresh folder of its own and deletes it afterwards with all its content.
class SavePdf : public ::testing::Test {
 protected:
  // Lets a child that gave up root reach the test folder.
  void open_to_nobody() { fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec); }
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velira-save-XXXXXX").string();
    // mkdtemp replaces the X's inside the string, which therefore must be writable, and then holds
    // the folder's real name. It creates the folder for the owner alone, hence open_to_nobody.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The owner's rights are added back first, as a test may have changed them and deleting needs
    // them. Errors are ignored so that cleaning up does not fail a test.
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
  // The folder in this path does not exist, so even a request that passed the checks could not
  // create a file.
  const std::string nowhere = "%2Fnonexistent-velira%2Fa.pdf";
  // The rows also fix the order of the checks: header present, header characters, UTF-8 after
  // decoding, kind of body, NUL in the path. "Incomplete" means the text ends inside a letter,
  // "invalid" that a byte does not fit. Indexes count decoded bytes: %C3%A9%E2%82%28 is a two-byte
  // letter, then E2 82, which 28 cannot continue, so 2 bytes are invalid from index 2.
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
         // Only the header is set. A request whose body kind was not filled in is refused like one
         // with a JSON body.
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
  // The byte FF follows the decoded path directly, so its index equals the length of the path in
  // bytes and not that of the longer encoded header.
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
  // The tab stands in the header as a raw byte. It is the one control character here that is let
  // through; the line feed and DEL in the table above are refused.
  const std::string header = percent_encode_component(dir_.string()) + "%2Fa\tb.pdf";
  EXPECT_EQ(dispatch(bytes_request(header, bytes_of("tab"))), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a\tb.pdf"), "tab");
}

// ---------------------------------------------------- write and rename

TEST_F(SavePdf, MissingFolderFailsOnTheWriteAndCreatesNothing) {
  // The save does not create folders on the way to its target, so the missing one is reported and
  // stays missing.
  EXPECT_EQ(save(dir_ / "missing" / "a.pdf", "data"), "No such file or directory (os error 2)");
  EXPECT_TRUE(listing(dir_).empty());
}

TEST_F(SavePdf, PathThroughAFileFailsWithNotADirectory) {
  write_file(dir_ / "file", "x");
  // The error differs from that of a missing folder: "file" exists but cannot contain anything.
  EXPECT_EQ(save(dir_ / "file" / "a.pdf", "data"), "Not a directory (os error 20)");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"file"});
}

TEST_F(SavePdf, TargetThatIsAFolderIsRefusedAndNothingIsWritten) {
  fs::create_directory(dir_ / "folder.pdf");
  write_file(dir_ / "folder.pdf" / "inside", "keep");
  EXPECT_EQ(save(dir_ / "folder.pdf", "data"), "Is a directory (os error 21)");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"folder.pdf"});
  EXPECT_EQ(read_file(dir_ / "folder.pdf" / "inside"), "keep");
  // An empty folder is refused like a filled one and is still a folder afterwards.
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
  // The slash asks for a folder, so an existing file gives "Not a directory" and a missing name
  // "No such file". In neither case may the slash be dropped and the file be written.
  EXPECT_EQ(save(base + "/file.pdf/", "data"), "Not a directory (os error 20)");
  EXPECT_EQ(save(base + "/none/", "data"), "No such file or directory (os error 2)");
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{"file.pdf", "sub"}));
  EXPECT_TRUE(listing(dir_ / "sub").empty());
  EXPECT_EQ(read_file(dir_ / "file.pdf"), "old");
}

TEST_F(SavePdf, EmptyPathIsRefusedAndNothingIsWritten) {
  const fs::path before = fs::current_path();
  // Works inside the test folder, so that a temporary file made from an empty path would land
  // where the listing can see it.
  fs::current_path(dir_);
  EXPECT_EQ(dispatch(bytes_request("", bytes_of("data"))), "No such file or directory (os error 2)");
  // Goes back before the checks, since the test folder is deleted at the end and must not be the
  // working folder then.
  fs::current_path(before);
  EXPECT_TRUE(listing(dir_).empty());  // no ".vl-saving" in the working folder
}

// A read-only folder: creating the temporary file is refused.
TEST_F(SavePdf, ReadOnlyFolderFailsWithPermissionDenied) {
  const fs::path folder = dir_ / "read-only";
  fs::create_directory(folder);
  write_file(folder / "a.pdf", "old");
  open_to_nobody();
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder / "a.pdf", fs::perms::all);  // writable file, read-only folder
  // Runs as nobody because root could create the temporary file in spite of the folder's mode.
  EXPECT_EQ(as_nobody([&] { return save(folder / "a.pdf", "new"); }), "Permission denied (os error 13)");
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
  // Cleared before the first check, so that whatever the checks find, the folder can still be
  // deleted.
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
  // The attribute has to go before the test ends, or the file could not be deleted with its
  // folder.
  set_immutable(dir_ / "a.pdf", false);
  EXPECT_EQ(error, "Operation not permitted (os error 1)");
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "old content");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.pdf"});
}

// A link left at the temporary path (planted, or from a crash) is removed,
// never written through, and never blocks later saves.
TEST_F(SavePdf, SymlinkAtTheTemporaryPathIsRemovedNotFollowed) {
  write_file(dir_ / "victim", "precious");
  write_file(dir_ / "a.pdf", "old");
  // Puts the link exactly where the save wants its temporary file. If the save opened it and
  // followed it, the new bytes would end up in "victim".
  fs::create_symlink(dir_ / "victim", dir_ / "a.pdf.vl-saving");
  EXPECT_EQ(save(dir_ / "a.pdf", "new"), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "victim"), "precious");
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "new");
  // This link points to nothing, so a test for an existing file that follows links would miss it.
  // It has to be removed as well.
  fs::create_symlink("nowhere", dir_ / "a.pdf.vl-saving");
  EXPECT_EQ(save(dir_ / "a.pdf", "newer"), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "newer");
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{"a.pdf", "victim"}));
}

TEST_F(SavePdf, TemporaryPathThatIsAFolderFailsTheWrite) {
  write_file(dir_ / "a.pdf", "old");
  fs::create_directory(dir_ / "a.pdf.vl-saving");
  // Unlike a leftover file or link, a folder at the temporary path is not cleared away; the save
  // fails and the target keeps its content.
  EXPECT_EQ(save(dir_ / "a.pdf", "new"), "Is a directory (os error 21)");
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "old");
}

// ---------------------------------------------------------------- saves

TEST_F(SavePdf, EmptyBodyGivesAnEmptyFile) {
  write_file(dir_ / "a.pdf", "old content");
  // An empty body is valid content and replaces the old bytes. It is not the same as a request
  // without a body, which is refused.
  EXPECT_EQ(save(dir_ / "a.pdf", ""), std::nullopt);
  EXPECT_TRUE(fs::exists(dir_ / "a.pdf"));
  EXPECT_EQ(fs::file_size(dir_ / "a.pdf"), 0u);
  EXPECT_EQ(save(dir_ / "new.pdf", ""), std::nullopt);
  EXPECT_EQ(fs::file_size(dir_ / "new.pdf"), 0u);
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{"a.pdf", "new.pdf"}));
}

TEST_F(SavePdf, NewTargetIsCreatedByTheRename) {
  // The length is given because the text has a NUL in the middle; it also takes in the literal's
  // closing NUL. Were the bytes handled as a C string, the file would end after the first line.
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
  // The old file still exists while the new one is written, so the two cannot share an inode
  // number by chance.
  EXPECT_NE(before.st_ino, after.st_ino);  // renamed into place, not written in place
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.pdf"});
}

TEST_F(SavePdf, LeftoverTemporaryFileIsReplaced) {
  write_file(dir_ / "a.pdf", "old");
  // Much longer than the new content: if the leftover were opened without being emptied, the 5
  // bytes of "short" would be followed by 9995 old ones.
  write_file(dir_ / "a.pdf.vl-saving", std::string(10000, 'x'));
  EXPECT_EQ(save(dir_ / "a.pdf", "short"), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "short");  // a new file, not overwritten in part
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.pdf"});
}

TEST_F(SavePdf, TwoSavesInARow) {
  EXPECT_EQ(save(dir_ / "a.pdf", "first"), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "first");
  // The lengths go from 5 bytes to 14 and then to 1, so both a cut and a leftover tail would be
  // noticed.
  EXPECT_EQ(save(dir_ / "a.pdf", "second, longer"), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "second, longer");
  EXPECT_EQ(save(dir_ / "a.pdf", "3"), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "3");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.pdf"});
}

TEST_F(SavePdf, LargeBody) {
  std::string content(24u << 20, '\0');
  // Marks the start of every 4096-byte block with the low byte of its number: offset 12288 gets 3.
  // Blocks that are lost or swapped change the content, and the 'E' at the very end shows a
  // missing tail.
  for (std::size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>(i >> 12);
  content.back() = 'E';
  EXPECT_EQ(save(dir_ / "big.pdf", content), std::nullopt);
  // Compared inside EXPECT_TRUE so that a failure does not print 24 MiB twice.
  EXPECT_TRUE(read_file(dir_ / "big.pdf") == content);
}

TEST_F(SavePdf, PathWithSpacesAndNonAsciiLetters) {
  // Has letters of two, three and four bytes in UTF-8, next to plain spaces.
  const std::string name = "R\xC3\xA9sum\xC3\xA9 \xC3\xBC\xC3\xA7 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x84.pdf";
  fs::create_directory(dir_ / "my folder");
  const std::string header = percent_encode_component((dir_ / "my folder" / name).string());
  EXPECT_EQ(header.find(' '), std::string::npos);
  EXPECT_EQ(dispatch(bytes_request(header, bytes_of("letters"))), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "my folder" / name), "letters");
}

// The decoder leaves a "%" alone unless two hex digits follow, and a "+" is not turned into a
// space. Hex digits may be of either case: %4a and %4A both give J.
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

TEST_F(SavePdf, RelativePathIsRefusedNeverResolvedAgainstTheWorkingFolder) {
  const fs::path before = fs::current_path();
  fs::create_directory(dir_ / "sub");
  fs::current_path(dir_);
  // The folder "sub" exists below the working folder, so this path could be written if it were
  // resolved; the refusal therefore comes from the rule and not from a missing folder. The error
  // names the decoded path.
  const auto error = dispatch(bytes_request("sub%2Frel.pdf", bytes_of("relative")));
  const auto bare = dispatch(bytes_request("bare.pdf", bytes_of("bare")));
  fs::current_path(before);
  EXPECT_EQ(error, "the save path must be absolute: sub/rel.pdf");
  EXPECT_EQ(bare, "the save path must be absolute: bare.pdf");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"sub"});
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

TEST_F(SavePdf, ExistingTargetKeepsItsPermissionBits) {
  // Each mode has the owner's write bit, since a file without it is refused. 0200 and 0620 do not
  // let the owner read, so a save must not need to read the old file.
  for (const mode_t mode : {0600, 0640, 0755, 0644, 0200, 0620}) {
    write_file(dir_ / "a.pdf", "old");
    ASSERT_EQ(::chmod((dir_ / "a.pdf").c_str(), mode), 0);
    EXPECT_EQ(save(dir_ / "a.pdf", "new"), std::nullopt) << std::oct << mode;
    EXPECT_EQ(mode_of(dir_ / "a.pdf"), mode) << std::oct << mode;
    // Makes the file readable again for the check below, which a user other than root could not do
    // under 0200.
    ASSERT_EQ(::chmod((dir_ / "a.pdf").c_str(), 0600), 0);
    EXPECT_EQ(read_file(dir_ / "a.pdf"), "new");
    fs::remove(dir_ / "a.pdf");
  }
}

TEST_F(SavePdf, SetIdBitsAreNotCarriedOver) {
  write_file(dir_ / "a.pdf", "old");
  // 06755 is 0755 with the set-user and set-group bits. New content must not inherit the right to
  // run as the file's owner, so only 0755 remains.
  ASSERT_EQ(::chmod((dir_ / "a.pdf").c_str(), 06755), 0);
  EXPECT_EQ(save(dir_ / "a.pdf", "new"), std::nullopt);
  EXPECT_EQ(mode_of(dir_ / "a.pdf"), 0755u);
}

TEST_F(SavePdf, NewTargetGetsTheDefaultMode) {
  // The mask applies to the whole process, so it is put back before the checks. A new file starts
  // from 0666, and the mask 027 takes away group write and all rights of others, which leaves
  // 0640.
  const mode_t old_mask = ::umask(027);
  const auto error = save(dir_ / "a.pdf", "new");
  ::umask(old_mask);
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(mode_of(dir_ / "a.pdf"), 0640u);
}

TEST_F(SavePdf, ReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  write_file(dir_ / "a.pdf", "old");
  // The renamed file is a new one created by root, so without an explicit step it would belong to
  // root after the save.
  ASSERT_EQ(::chown((dir_ / "a.pdf").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod((dir_ / "a.pdf").c_str(), 0640), 0);
  EXPECT_EQ(save(dir_ / "a.pdf", "new"), std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "a.pdf").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNobody);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "new");
}

// ------------------------------------------------------------- refusals

// rename(2) asks only the folder, so these would all be replaced without
// a check of their own. Every refusal leaves the folder exactly as it was.
TEST_F(SavePdf, RefusedTargetsTable) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    std::string target;
    std::string error;
  };
  const std::string denied = "Permission denied (os error 13)";
  // Returns a function that prepares the case later in its own folder. The file is written before
  // chmod, because with a mode such as 0444 it could not be opened for writing by an ordinary
  // user.
  const auto file_with_mode = [](const char* name, mode_t mode) {
    return [name, mode](const fs::path& folder) {
      write_file(folder / name, "old");
      ::chmod((folder / name).c_str(), mode);
    };
  };
  // The owner's write bit decides even for root, who could write the file anyway; 0466 is refused
  // although others may write. Links are followed to their end before the target is judged, so a
  // link gets the error of what it finally names, and a loop gets its own.
  const Case cases[] = {
      {"read-only file", file_with_mode("a.pdf", 0444), "a.pdf", denied},
      {"owner may only read", file_with_mode("a.pdf", 0400), "a.pdf", denied},
      {"read-only, executable", file_with_mode("a.pdf", 0555), "a.pdf", denied},
      {"no permissions at all", file_with_mode("a.pdf", 0000), "a.pdf", denied},
      {"others may write, the owner may not", file_with_mode("a.pdf", 0466), "a.pdf", denied},
      {"a link to a read-only file",
       [&](const fs::path& folder) {
         file_with_mode("real.pdf", 0444)(folder);
         fs::create_symlink("real.pdf", folder / "a.pdf");
       },
       "a.pdf", denied},
      {"a link to a folder",
       [](const fs::path& folder) {
         fs::create_directory(folder / "sub");
         write_file(folder / "sub" / "inside", "keep");
         fs::create_symlink("sub", folder / "a.pdf");
       },
       "a.pdf", "Is a directory (os error 21)"},
      {"a link to a folder, with a slash",
       [](const fs::path& folder) {
         fs::create_directory(folder / "sub");
         fs::create_symlink("sub/", folder / "a.pdf");
       },
       "a.pdf", "Is a directory (os error 21)"},
      {"a link to a link to a folder",
       [](const fs::path& folder) {
         fs::create_directory(folder / "sub");
         fs::create_symlink("sub", folder / "b");
         fs::create_symlink("b", folder / "a.pdf");
       },
       "a.pdf", "Is a directory (os error 21)"},
      {"links in a loop",
       [](const fs::path& folder) {
         // The two links name each other, so following them has no end and the system stops with
         // error 40.
         fs::create_symlink("b.pdf", folder / "a.pdf");
         fs::create_symlink("a.pdf", folder / "b.pdf");
       },
       "a.pdf", "Too many levels of symbolic links (os error 40)"},
      {"a dangling link into a missing folder",
       [](const fs::path& folder) { fs::create_symlink("missing/real.pdf", folder / "a.pdf"); },
       "a.pdf", "No such file or directory (os error 2)"},
  };
  int index = 0;
  for (const auto& c : cases) {
    const fs::path folder = dir_ / std::to_string(index++);
    fs::create_directory(folder);
    c.prepare(folder);
    // Taken after the preparation, so it records links, contents and modes just as the save finds
    // them.
    const auto before = snapshot(folder);
    EXPECT_EQ(save(folder / c.target, "new"), c.error) << c.what;
    EXPECT_EQ(snapshot(folder), before) << c.what;
  }
}

// Beyond the owner's write bit, a user other than root must be allowed to
// write the file itself, not merely to rename in its folder.
TEST_F(SavePdf, FileTheUserMayNotWriteIsRefusedInAFolderTheyMay) {
  open_to_nobody();
  const fs::path folder = dir_ / "shared";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::all);  // anyone may rename here
  write_file(folder / "a.pdf", "old");
  // With 0644 the owner's write bit is set, so that check passes; the refusal has to come from
  // asking whether the current user may write.
  fs::permissions(folder / "a.pdf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);
  const auto before = snapshot(folder);
  EXPECT_EQ(as_nobody([&] { return save(folder / "a.pdf", "new"); }), "Permission denied (os error 13)");
  EXPECT_EQ(snapshot(folder), before);
  // A file of their own in the same folder saves.
  EXPECT_EQ(as_nobody([&] { return save(folder / "mine.pdf", "mine"); }), "<saved>");
  EXPECT_EQ(read_file(folder / "mine.pdf"), "mine");
}

// ---------------------------------------------------------- symbolic links

// Saving through a link writes the file it names, as editors do: the link
// stays a link, the file behind it gets the new bytes and keeps its mode.
TEST_F(SavePdf, SavingThroughALinkReplacesTheFileItNamesTable) {
  struct Case {
    const char* what;
    std::string real;  // relative to the case's folder
    std::function<void(const fs::path& folder)> link;
  };
  const Case cases[] = {
      {"absolute link", "real.pdf",
       [](const fs::path& folder) { fs::create_symlink(folder / "real.pdf", folder / "link.pdf"); }},
      {"relative link", "real.pdf", [](const fs::path& folder) { fs::create_symlink("real.pdf", folder / "link.pdf"); }},
      {"link into another folder", "other/real.pdf",
       [](const fs::path& folder) { fs::create_symlink("other/real.pdf", folder / "link.pdf"); }},
      {"relative link upwards", "real.pdf",
       [](const fs::path& folder) {
         fs::create_directory(folder / "down");
         // A relative link counts from the folder it lies in. link.pdf leads to down/inner, and
         // "../real.pdf" read from "down" is real.pdf in the case's folder; read from the folder
         // of link.pdf it would point outside.
         fs::create_symlink("../real.pdf", folder / "down" / "inner");
         fs::create_symlink("down/inner", folder / "link.pdf");
       }},
      {"chain of two links", "real.pdf",
       [](const fs::path& folder) {
         fs::create_symlink("real.pdf", folder / "middle");
         fs::create_symlink("middle", folder / "link.pdf");
       }},
  };
  int index = 0;
  for (const auto& c : cases) {
    const fs::path folder = dir_ / std::to_string(index++);
    // Also creates "other" for the case whose real file lies in a folder of its own.
    fs::create_directories((folder / c.real).parent_path());
    write_file(folder / c.real, "old");
    ASSERT_EQ(::chmod((folder / c.real).c_str(), 0640), 0);
    c.link(folder);
    // The text of the link is compared afterwards, as a link that was deleted and made anew with
    // another target would still be a link.
    const auto link_text = fs::read_symlink(folder / "link.pdf");
    EXPECT_EQ(save(folder / "link.pdf", "new"), std::nullopt) << c.what;
    EXPECT_TRUE(fs::is_symlink(folder / "link.pdf")) << c.what;
    EXPECT_EQ(fs::read_symlink(folder / "link.pdf"), link_text) << c.what;
    EXPECT_EQ(read_file(folder / c.real), "new") << c.what;
    EXPECT_EQ(mode_of(folder / c.real), 0640u) << c.what;
    // Searches the subfolders too, because the temporary file may lie beside the real file and not
    // beside the link.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      EXPECT_EQ(entry.path().string().find(".vl-saving"), std::string::npos) << c.what;
    }
  }
}

// A link to a file that does not exist yet: the file is created where the
// link points, and the link then names it.
TEST_F(SavePdf, DanglingLinkCreatesTheFileItNames) {
  fs::create_symlink("later.pdf", dir_ / "link.pdf");
  // Works because the folder the link points into exists; a dangling link into a missing folder is
  // refused in the table above.
  EXPECT_EQ(save(dir_ / "link.pdf", "new"), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.pdf"));
  EXPECT_EQ(read_file(dir_ / "later.pdf"), "new");
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{"later.pdf", "link.pdf"}));
}

// ------------------------------------------------------ failed writes

// A write that fails part-way (here: the file-size limit, as a full disk
// would) removes the temporary file, so the next save is not hindered.
TEST_F(SavePdf, FailedWriteRemovesTheTemporaryFile) {
  write_file(dir_ / "a.pdf", "old");
  const std::string big(64 * 1024, 'x');
  // The content of 65536 bytes passes the limit of 4096, so the write stops part-way. The child
  // works on the same files, so the parent can check afterwards what is left.
  EXPECT_EQ(with_file_size_limit(4096, [&] { return save(dir_ / "a.pdf", big); }), "File too large (os error 27)");
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "old");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.pdf"});
  // For a new target neither the file itself nor its temporary file may appear.
  EXPECT_EQ(with_file_size_limit(4096, [&] { return save(dir_ / "new.pdf", big); }), "File too large (os error 27)");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.pdf"});
}

// ------------------------------------------------------------ durability

// The dirty pages of `path` in the page cache (not yet on disk), or -1
// where that cannot be seen: page frame numbers need root, and a tmpfs
// has no disk.
long dirty_pages(const fs::path& path) {
  struct statfs fs_info {};
  if (::geteuid() != 0 || ::statfs(path.c_str(), &fs_info) != 0 || fs_info.f_type == 0x01021994 /* tmpfs */) {
    return -1;
  }
  const long page = ::sysconf(_SC_PAGESIZE);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  const int flags = ::open("/proc/kpageflags", O_RDONLY | O_CLOEXEC);
  // Stays -1 unless the file could be mapped and both kernel files opened. A failure later in the
  // loop sets it back, so a partial count is not returned.
  long dirty = -1;
  const auto size = static_cast<std::size_t>(fs::file_size(path));
  // A shared mapping shows the page cache's own pages, so the flags read below belong to the
  // file's cached data and not to a private copy.
  void* map = fd >= 0 ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (map != MAP_FAILED && pagemap >= 0 && flags >= 0) {
    dirty = 0;
    // Volatile, because the value read is thrown away and the compiler could otherwise leave out
    // the read that brings the page in.
    const auto* bytes = static_cast<const volatile unsigned char*>(map);
    for (std::size_t offset = 0; offset < size && dirty >= 0; offset += static_cast<std::size_t>(page)) {
      (void)bytes[offset];  // maps the page-cache page
      // /proc/self/pagemap has one 8-byte entry per virtual page. With pages of 4096 bytes,
      // address 0x5000 lies in page 5, whose entry starts at byte 40.
      const auto address = reinterpret_cast<std::uintptr_t>(map) + offset;
      // pagemap: bit 63 "present", bits 0-54 the page frame number.
      std::uint64_t entry = 0;
      std::uint64_t page_flags = 0;
      const auto frame = [&] { return entry & ((std::uint64_t{1} << 55) - 1); };
      // Two lookups in a row: the virtual page gives the frame number, and the frame number gives
      // the place of its flags. A frame number of 0 means the kernel hides it, so the result is
      // unknown and not "clean".
      if (::pread(pagemap, &entry, sizeof entry, static_cast<off_t>(address / page * sizeof entry)) != sizeof entry ||
          (entry >> 63) == 0 || frame() == 0 ||
          ::pread(flags, &page_flags, sizeof page_flags, static_cast<off_t>(frame() * sizeof page_flags)) !=
              sizeof page_flags) {
        dirty = -1;
        break;
      }
      if (page_flags & (std::uint64_t{1} << 4)) ++dirty;  // KPF_DIRTY
    }
  }
  if (map != MAP_FAILED) ::munmap(map, size);
  for (const int open_fd : {fd, pagemap, flags}) {
    if (open_fd >= 0) ::close(open_fd);
  }
  return dirty;
}

// When the save replies, the new bytes are on the disk, not only in the
// page cache: a power cut right after cannot leave an empty target.
TEST_F(SavePdf, SavedBytesAreOnDiskWhenTheSaveReturns) {
  // A trial run of the measurement: a file just written without a sync should have dirty pages. If
  // none are seen, a count of 0 after the save would prove nothing, so the test is skipped.
  write_file(dir_ / "probe", std::string(1 << 20, 'p'));
  if (dirty_pages(dir_ / "probe") <= 0) {
    GTEST_SKIP() << "cannot see the page cache's dirty pages here (needs root and a disk file system)";
  }
  std::string content(1 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  EXPECT_EQ(save(dir_ / "a.pdf", content), std::nullopt);
  EXPECT_EQ(dirty_pages(dir_ / "a.pdf"), 0);
}

// ------------------------------------------------ names near the limit

// The temporary name is "<name>.vl-saving" while that fits the folder's
// name limit; a longer name gets a shortened, unique one beside it.
TEST_F(SavePdf, NamesNearTheLengthLimitSaveTable) {
  const std::string letter = "\xE6\x97\xA5";  // 3 bytes in UTF-8
  // Filled with whole letters only: with a NAME_MAX of 255, 83 letters of 3 bytes make 249, and a
  // further one would pass 251. That leaves room for ".pdf".
  std::string wide;
  while (wide.size() + letter.size() <= NAME_MAX - 4) wide += letter;
  struct Case {
    std::string name;
    // True where the temporary name is the complete name plus ".vl-saving". The shortened names
    // end in that suffix as well.
    bool keeps_suffix;
  };
  // The suffix has 10 bytes, so with a limit of 255 a name of 245 just fits and one of 246 does
  // not. The "x" shifts every letter by one byte, so a cut at a fixed length cannot fall between
  // letters in both of the last two rows.
  const Case cases[] = {
      {std::string(NAME_MAX - 10, 'a'), true},  // just fits
      {std::string(NAME_MAX - 9, 'b'), false},
      {std::string(NAME_MAX - 4, 'c') + ".pdf", false},
      {wide + ".pdf", false},
      {"x" + wide + ".pdf", false},  // a cut inside a letter would follow
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.name.size()) + " bytes";
    write_file(dir_ / c.name, "old");
    {
      auto begun = AtomicSave::begin((dir_ / c.name).string());
      ASSERT_TRUE(begun) << what << ": " << begun.error().message;
      const auto save = std::move(*begun);
      const fs::path temporary = save->temporary_path();
      // The temporary file has to be in the target's own folder, as rename works only within one
      // file system.
      EXPECT_EQ(temporary.parent_path(), dir_) << what;
      const std::string name = temporary.filename().string();
      EXPECT_LE(name.size(), std::size_t{NAME_MAX}) << what;
      EXPECT_TRUE(name.ends_with(".vl-saving")) << what;
      // Shortening must cut between letters; half a letter at the end would make the name invalid
      // UTF-8.
      EXPECT_TRUE(is_utf8(name)) << what;
      if (c.keeps_suffix) {
        EXPECT_EQ(name, c.name + ".vl-saving") << what;
      }
      EXPECT_TRUE(fs::exists(temporary)) << what;
      // Dropped without a commit: the temporary file goes with it.
    }
    EXPECT_EQ(listing(dir_), std::vector<std::string>{c.name}) << what;
    // Calls the function save again; the writer of the same name ended with the block above.
    EXPECT_EQ(save(dir_ / c.name, "new " + what), std::nullopt) << what;
    EXPECT_EQ(read_file(dir_ / c.name), "new " + what) << what;
    EXPECT_EQ(listing(dir_), std::vector<std::string>{c.name}) << what;
    // A failed write removes the shortened name as well.
    EXPECT_EQ(with_file_size_limit(16, [&] { return save(dir_ / c.name, std::string(4096, 'x')); }),
              "File too large (os error 27)")
        << what;
    EXPECT_EQ(listing(dir_), std::vector<std::string>{c.name}) << what;
    fs::remove(dir_ / c.name);
  }
}

TEST_F(SavePdf, ShortenedTemporaryNamesDoNotCollide) {
  // The longest name allowed, so both writers need a shortened temporary name for the same target
  // at the same time. Equal names would make one writer overwrite or remove the other's file.
  const std::string name(NAME_MAX, 'n');
  auto begun_first = AtomicSave::begin((dir_ / name).string());
  auto begun_second = AtomicSave::begin((dir_ / name).string());
  ASSERT_TRUE(begun_first && begun_second);
  const auto first = std::move(*begun_first);
  const auto second = std::move(*begun_second);
  EXPECT_NE(first->temporary_path(), second->temporary_path());
  EXPECT_EQ(test::failure(first->write("one", 3)), std::nullopt);
  EXPECT_EQ(test::failure(second->write("two", 3)), std::nullopt);
  EXPECT_EQ(test::failure(first->commit()), std::nullopt);
  EXPECT_EQ(read_file(dir_ / name), "one");
  // The second commit replaces the result of the first, so the last one wins and each file is
  // complete.
  EXPECT_EQ(test::failure(second->commit()), std::nullopt);
  EXPECT_EQ(read_file(dir_ / name), "two");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{name});
}

// ------------------------------------------------------------ AtomicSave

std::size_t open_descriptors() {
  // Reading the folder opens a descriptor that is counted too. It is there in every call, so two
  // counts can still be compared.
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

TEST_F(SavePdf, WriterTakesTheBytesInPieces) {
  write_file(dir_ / "a.pdf", "old");
  auto begun = AtomicSave::begin((dir_ / "a.pdf").string());
  ASSERT_TRUE(begun) << begun.error().message;
  auto save = std::move(*begun);
  EXPECT_EQ(save->final_target(), (dir_ / "a.pdf").string());
  EXPECT_EQ(save->temporary_path(), (dir_ / "a.pdf.vl-saving").string());
  // The empty piece in the middle is accepted and adds nothing.
  for (const std::string_view piece : {"%PDF-", "", "1.7\n", "rest"}) {
    EXPECT_EQ(test::failure(save->write(piece.data(), piece.size())), std::nullopt);
  }
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "old");  // untouched until the commit
  EXPECT_EQ(test::failure(save->commit()), std::nullopt);
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "%PDF-1.7\nrest");
  // After the commit the file is in its place, so more bytes are refused and not added to the
  // saved file.
  EXPECT_EQ(test::failure(save->write("x", 1)), "the save is already complete");
  // Destroying the writer removes the temporary file only when there was no commit; here the saved
  // file must stay.
  save.reset();
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "%PDF-1.7\nrest");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.pdf"});
}

TEST_F(SavePdf, WriterDroppedBeforeTheCommitLeavesNoTrace) {
  write_file(dir_ / "a.pdf", "old");
  {
    auto begun = AtomicSave::begin((dir_ / "a.pdf").string());
    ASSERT_TRUE(begun) << begun.error().message;
    const auto save = std::move(*begun);
    EXPECT_EQ(test::failure(save->write("new", 3)), std::nullopt);
    // Before the commit the new bytes lie under the temporary name, next to the untouched target.
    EXPECT_EQ(listing(dir_), (std::vector<std::string>{"a.pdf", "a.pdf.vl-saving"}));
  }
  EXPECT_EQ(read_file(dir_ / "a.pdf"), "old");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.pdf"});
}

TEST_F(SavePdf, WriterRefusalsAreTheCommandsTexts) {
  fs::create_directory(dir_ / "folder");
  // begin itself refuses, so a caller learns of a bad target before it has sent any bytes. The
  // texts are the same as those of the save command.
  EXPECT_EQ(test::failure(AtomicSave::begin((dir_ / "folder").string())), "Is a directory (os error 21)");
  EXPECT_EQ(test::failure(AtomicSave::begin((dir_ / "none" / "a.pdf").string())), "No such file or directory (os error 2)");
  EXPECT_EQ(test::failure(AtomicSave::begin("")), "No such file or directory (os error 2)");
}

// Every path through the writer, refusals and failures included, closes
// what it opened.
TEST_F(SavePdf, NoDescriptorOutlivesASave) {
  write_file(dir_ / "a.pdf", "old");
  ::chmod((dir_ / "a.pdf").c_str(), 0644);
  write_file(dir_ / "read-only.pdf", "old");
  ::chmod((dir_ / "read-only.pdf").c_str(), 0444);
  fs::create_directory(dir_ / "folder");
  // Counted after the preparation, so that only the saves below can change the number.
  const std::size_t before = open_descriptors();
  EXPECT_EQ(save(dir_ / "a.pdf", "new"), std::nullopt);
  EXPECT_EQ(save(dir_ / "b.pdf", "new"), std::nullopt);
  // A name at the limit takes the way through the shortened temporary name, which must close its
  // files as well.
  EXPECT_EQ(save(dir_ / std::string(NAME_MAX, 'l'), "new"), std::nullopt);
  EXPECT_NE(save(dir_ / "read-only.pdf", "new"), std::nullopt);
  EXPECT_NE(save(dir_ / "folder", "new"), std::nullopt);
  EXPECT_NE(save(dir_ / "none" / "a.pdf", "new"), std::nullopt);
  {
    auto begun = AtomicSave::begin((dir_ / "a.pdf").string());
    ASSERT_TRUE(begun) << begun.error().message;
    const auto dropped = std::move(*begun);
  }
  EXPECT_EQ(open_descriptors(), before);
}

// ---------------------------------------------------- helpers it relies on

TEST(SavePdfDecoding, PercentDecodesEscapesOnly) {
  EXPECT_EQ(percent_decode("C%3A%5CDocs%5Ca%20b.pdf"), "C:\\Docs\\a b.pdf");
  EXPECT_EQ(percent_decode("a%4"), "a%4");
  EXPECT_EQ(percent_decode("a%"), "a%");
  // The first "%" is followed by "%4", which is not two hex digits, so it stays; decoding goes on
  // right after it and turns %41 into A.
  EXPECT_EQ(percent_decode("%%41"), "%A");
  EXPECT_EQ(percent_decode("%4g%g4"), "%4g%g4");
  EXPECT_EQ(percent_decode("a+b"), "a+b");
  EXPECT_EQ(percent_decode("%c3%A9"), "\xC3\xA9");
  EXPECT_EQ(percent_decode("%252F"), "%2F");  // decoded once
}

}  // namespace
}  // namespace velira
