#include "host/core/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "host/core/regular_file.h"
#include "host/core/save_parts.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace velira {
namespace {

TEST(LocalFilePath, NamesAnAbsolutePathEncodedOrNot) {
  const struct {
    const char* url_path;
    const char* expected;  // nullptr: no path
  } cases[] = {
      {"/%2Ftmp%2Fa%20b.pdf", "/tmp/a b.pdf"},
      {"/tmp/a.pdf", "/tmp/a.pdf"},  // written plainly
      {"/tmp%2Fa.pdf", "/tmp/a.pdf"},
      {"/relative.pdf", "/relative.pdf"},
      {"/%2E%2E/etc/passwd", "/../etc/passwd"},
      {"/", nullptr},
      {"", nullptr},
      {"/%2Ftmp%00.pdf", nullptr},
  };
  for (const auto& c : cases) {
    const auto path = local_file_path(c.url_path);
    if (c.expected) {
      EXPECT_EQ(path.value_or("(none)"), c.expected) << c.url_path;
    } else {
      EXPECT_FALSE(path) << c.url_path;
    }
  }
}

TEST(PathGrants, ComparesExactlyAndWritingImpliesReading) {
  PathGrants grants;
  grants.grant_read({"/docs/a.pdf"});
  grants.grant_write({"/docs/saved.pdf"});
  EXPECT_TRUE(grants.may_read("/docs/a.pdf"));
  EXPECT_FALSE(grants.may_write("/docs/a.pdf"));
  EXPECT_TRUE(grants.may_read("/docs/saved.pdf"));
  EXPECT_TRUE(grants.may_write("/docs/saved.pdf"));
  for (const char* other : {"/docs/./a.pdf", "/docs//a.pdf", "/docs/A.pdf", "docs/a.pdf", "/docs/a.pdf/", ""}) {
    EXPECT_FALSE(grants.may_read(other)) << other;
  }
}

TEST(SaveTarget, KeepsTheSaveCommandsTextsThenWritesOnlyWhereTheSaveDialogPointed) {
  PathGrants grants;
  grants.grant_write({"/docs/ok.pdf"});
  grants.grant_read({"/docs/read-only-grant.pdf"});
  const auto request = [](const char* header, CommandRequest::BodyKind kind = CommandRequest::BodyKind::Bytes) {
    CommandRequest r;
    if (header) r.headers["x-save-path"] = header;
    r.body_kind = kind;
    return r;
  };
  const auto not_chosen = [](const std::string& path) {
    return "saving to " + path + " is not allowed: it was not chosen in the Save dialog";
  };
  const struct {
    CommandRequest request;
    std::string error;  // empty: saved to `path`
    std::string path = {};
  } cases[] = {
      {request("%2Fdocs%2Fok.pdf"), "", "/docs/ok.pdf"},
      {request("%2Fdocs%2Fother.pdf"), not_chosen("/docs/other.pdf")},
      {request("%2Fdocs%2Fread-only-grant.pdf"), not_chosen("/docs/read-only-grant.pdf")},
      {request("rel%2Fa.pdf"), "the save path must be absolute: rel/a.pdf"},
      {request(""), "", ""},  // the save itself refuses an empty path
      // The save command's own texts, in its order.
      {request(nullptr, CommandRequest::BodyKind::Json), "missing x-save-path header"},
      {request("\xC3\xA9", CommandRequest::BodyKind::Json), "failed to convert header to a str"},
      {request("%2Fdocs%FF", CommandRequest::BodyKind::Json), "invalid utf-8 sequence of 1 bytes from index 5"},
      {request("%E6%97"), "incomplete utf-8 byte sequence from index 0"},
      {request("%2Fdocs%2Fother.pdf", CommandRequest::BodyKind::Json), "expected binary body"},
      {request("%2Fdocs%2Fok.pdf", CommandRequest::BodyKind::None), "expected binary body"},
  };
  for (const auto& c : cases) {
    const auto target = save_target(c.request, grants);
    EXPECT_EQ(test::failure(target).value_or(""), c.error) << c.request.header("x-save-path").value_or("(none)");
    if (c.error.empty()) {
      EXPECT_EQ(target->path, c.path);
    }
  }
}

class RegularFile : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velira-regular-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(RegularFile, OpensRegularFilesWithTheirSize) {
  const std::string file = dir_ + "/a.pdf";
  std::ofstream(file) << "12345";
  const auto opened = open_regular_file(file);
  ASSERT_TRUE(opened.fd) << opened.error;
  EXPECT_EQ(opened.size, 5u);
  // Reads block as usual: the descriptor is not left non-blocking.
  EXPECT_EQ(fcntl(opened.fd.get(), F_GETFL) & O_NONBLOCK, 0);
  const std::string empty = dir_ + "/empty.pdf";
  std::ofstream{empty};
  EXPECT_TRUE(open_regular_file(empty).fd);
}

TEST_F(RegularFile, AFifoIsRefusedAtOnceInsteadOfWaitingForAWriter) {
  const std::string fifo = dir_ + "/fifo.pdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  const auto opened = open_regular_file(fifo);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(opened.fd);
  EXPECT_EQ(opened.status, 404);
  EXPECT_EQ(opened.error, "not a regular file: " + fifo);
}

TEST_F(RegularFile, FoldersMissingFilesAndSizelessFilesAreRefused) {
  const struct {
    std::string path;
    int status;
    std::string error;
  } cases[] = {
      {dir_, 404, "is a folder: " + dir_},
      {dir_ + "/missing.pdf", 404, "No such file or directory: " + dir_ + "/missing.pdf"},
      {"/dev/null", 404, "not a regular file: /dev/null"},
      // Says 0 bytes and has content: its answer could not announce a length.
      {"/proc/self/status", 500, "the size of the file is not known in advance: /proc/self/status"},
  };
  for (const auto& c : cases) {
    const auto opened = open_regular_file(c.path);
    EXPECT_FALSE(opened.fd) << c.path;
    EXPECT_EQ(opened.status, c.status) << c.path;
    EXPECT_EQ(opened.error, c.error);
  }
}

TEST_F(RegularFile, AStreamedSaveWritesThePiecesAndAFailedReadKeepsTheTarget) {
  const std::string target = dir_ + "/saved.pdf";
  std::size_t sent = 0;
  constexpr std::size_t kTotal = (5u << 20) + 123;
  const BodyReader pieces = [&sent](void* buffer, std::size_t size) -> std::optional<std::size_t> {
    const std::size_t n = std::min<std::size_t>({size, 65536, kTotal - sent});
    for (std::size_t i = 0; i < n; ++i) static_cast<unsigned char*>(buffer)[i] = static_cast<unsigned char>((sent + i) * 7);
    sent += n;
    return n;
  };
  ASSERT_EQ(test::failure(save_streamed(target, pieces)).value_or(""), "");
  std::ifstream in(target, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(written.size(), kTotal);
  for (std::size_t i = 0; i < kTotal; i += 4099) ASSERT_EQ(static_cast<unsigned char>(written[i]), static_cast<unsigned char>(i * 7));

  int calls = 0;
  const BodyReader breaks = [&calls](void*, std::size_t size) -> std::optional<std::size_t> {
    if (++calls > 2) return std::nullopt;
    return std::min<std::size_t>(size, 1000);
  };
  EXPECT_EQ(test::failure(save_streamed(target, breaks)).value_or(""), "the page's bytes could not be read");
  EXPECT_EQ(std::filesystem::file_size(target), kTotal);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(RegularFile, ASaveReplacesTheOpenFileThroughLinksAndDotsButNotThroughAHardLink) {
  const std::string open = dir_ + "/doc.pdf";
  std::ofstream(open) << "%PDF";
  std::filesystem::create_directory(dir_ + "/sub");
  std::filesystem::create_symlink(open, dir_ + "/sub/link.pdf");
  std::filesystem::create_symlink("../sub/link.pdf", dir_ + "/sub/chain.pdf");
  std::filesystem::create_hard_link(open, dir_ + "/hard.pdf");
  const struct {
    std::string target;
    bool same;
  } cases[] = {
      {open, true},
      {dir_ + "/sub/../doc.pdf", true},
      {dir_ + "/./doc.pdf", true},
      {dir_ + "/sub/link.pdf", true},
      {dir_ + "/sub/chain.pdf", true},
      {dir_ + "/hard.pdf", false},  // the save gives that name a file of its own
      {dir_ + "/new.pdf", false},
      {dir_ + "/sub", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(replaces_same_file(c.target, open), c.same) << c.target;
  EXPECT_FALSE(replaces_same_file(open, dir_ + "/gone.pdf"));
}

TEST_F(RegularFile, EverySpellingOfAFileHasItsKeyAndAnotherFileAnother) {
  const std::string open = dir_ + "/doc.pdf";
  std::ofstream(open) << "%PDF";
  std::ofstream(dir_ + "/other.pdf") << "%PDF";
  std::filesystem::create_directory(dir_ + "/sub");
  std::filesystem::create_symlink(open, dir_ + "/sub/link.pdf");
  const auto key = file_identity(open);
  ASSERT_TRUE(key);
  for (const auto& spelling :
       {dir_ + "/sub/../doc.pdf", dir_ + "/./doc.pdf", dir_ + "//doc.pdf", dir_ + "/sub/link.pdf"}) {
    EXPECT_EQ(file_identity(spelling), key) << spelling;
  }
  EXPECT_NE(file_identity(dir_ + "/other.pdf"), key);
  EXPECT_FALSE(file_identity(dir_ + "/gone.pdf"));
  EXPECT_FALSE(file_identity(""));
}

TEST(SaveTarget, ABaseMustBeAFileTheUserOpenedWithItsLengthAndVersion) {
  PathGrants grants;
  grants.grant_write({"/docs/out.pdf"});
  grants.grant_read({"/docs/in.pdf"});
  const auto request = [](const char* base, const char* length, const char* validator) {
    CommandRequest r;
    r.headers["x-save-path"] = "%2Fdocs%2Fout.pdf";
    if (base) r.headers["x-save-base"] = base;
    if (length) r.headers["x-save-base-length"] = length;
    if (validator) r.headers["x-save-base-validator"] = validator;
    r.body_kind = CommandRequest::BodyKind::Bytes;
    return r;
  };
  const std::string bad_fields = "x-save-base-length must be a byte count and x-save-base-validator the file's entity tag";
  const struct {
    CommandRequest request;
    std::string error;
  } cases[] = {
      {request("%2Fdocs%2Fin.pdf", "120", "\"1-2\""), ""},
      {request(nullptr, nullptr, nullptr), ""},
      {request("%2Fdocs%2Fsecret.pdf", "120", "\"1-2\""), "reading from /docs/secret.pdf is not allowed: it was not opened by the user"},
      {request("docs%2Fin.pdf", "120", "\"1-2\""), "reading from docs/in.pdf is not allowed: it was not opened by the user"},
      {request("%2Fdocs%2Fin.pdf", "12x", "\"1-2\""), bad_fields},
      {request("%2Fdocs%2Fin.pdf", "-1", "\"1-2\""), bad_fields},
      {request("%2Fdocs%2Fin.pdf", nullptr, "\"1-2\""), bad_fields},
      {request("%2Fdocs%2Fin.pdf", "120", nullptr), bad_fields},
  };
  for (const auto& c : cases) {
    const auto target = save_target(c.request, grants);
    EXPECT_EQ(test::failure(target).value_or(""), c.error) << c.request.header("x-save-base").value_or("(none)");
    if (c.error.empty()) {
      EXPECT_EQ(target->base.has_value(), c.request.header("x-save-base").has_value());
    }
  }
  const auto parsed = save_target(request("%2Fdocs%2Fin.pdf", "120", "\"1-2\""), grants)->base;
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->path, "/docs/in.pdf");
  EXPECT_EQ(parsed->length, 120u);
  EXPECT_EQ(parsed->validator, "\"1-2\"");
}

TEST_F(RegularFile, ASaveOnABaseCopiesItsBytesThenTheBodyAndRefusesAChangedBase) {
  const std::string original = dir_ + "/doc.pdf";
  test::write_file(original, "%PDF-1.7 original bytes\n");
  const auto validator = [](const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return file_validator(info);
  };
  const auto body = [](std::string text) {
    return BodyReader([text, sent = false](void* buffer, std::size_t size) mutable -> std::optional<std::size_t> {
      if (sent) return 0;
      sent = true;
      const std::size_t n = std::min(size, text.size());
      std::memcpy(buffer, text.data(), n);
      return n;
    });
  };
  // Over the base itself, and into another file.
  const SaveBase base{original, 24, validator(original)};
  ASSERT_EQ(test::failure(save_streamed(original, body("update\n"), base)).value_or(""), "");
  EXPECT_EQ(test::read_file(original), "%PDF-1.7 original bytes\nupdate\n");
  const SaveBase saved{original, 24, validator(original)};
  ASSERT_EQ(test::failure(save_streamed(dir_ + "/copy.pdf", body("other\n"), saved)).value_or(""), "");
  EXPECT_EQ(test::read_file(dir_ + "/copy.pdf"), "%PDF-1.7 original bytes\nother\n");

  // A base rewritten since it was read (same size, new time) or replaced.
  const SaveBase stale{original, 24, "\"0-0-0-0.0\""};
  const auto changed = "the file changed on disk since it was opened: " + original;
  EXPECT_EQ(test::failure(save_streamed(dir_ + "/copy.pdf", body("x"), stale)).value_or(""), changed);
  EXPECT_EQ(test::read_file(dir_ + "/copy.pdf"), "%PDF-1.7 original bytes\nother\n");
  const SaveBase gone{dir_ + "/gone.pdf", 3, "\"1\""};
  EXPECT_EQ(test::failure(save_streamed(dir_ + "/copy.pdf", body("x"), gone)).value_or(""), "No such file or directory: " + dir_ + "/gone.pdf");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 2);
}

TEST_F(RegularFile, AVersionHeldSinceItWasReadSurvivesItsReplacementButIsNeverWrittenOverTheNewFile) {
  const std::string original = dir_ + "/doc.pdf";
  const std::string copy = dir_ + "/copy.pdf";
  test::write_file(original, "%PDF-1.7 loaded bytes\n");
  HeldVersions held(2);
  const SaveBase base{original, 22, [&] {
    OpenedFile opened = open_regular_file(original);
    held.hold(original, opened.validator, opened.fd.get());
    return opened.validator;
  }()};
  const auto body = [](std::string text) {
    return BodyReader([text, sent = false](void* buffer, std::size_t size) mutable -> std::optional<std::size_t> {
      if (sent) return 0;
      sent = true;
      std::memcpy(buffer, text.data(), std::min(size, text.size()));
      return std::min(size, text.size());
    });
  };
  // Another program puts a new file in its place.
  test::write_file(original + ".new", "%PDF-1.7 someone else's\n");
  ASSERT_EQ(std::rename((original + ".new").c_str(), original.c_str()), 0);
  const auto changed = "the file changed on disk since it was opened: " + original;

  EXPECT_EQ(test::failure(save_streamed(original, body("edits\n"), base, &held)).value_or(""), changed);
  EXPECT_EQ(test::failure(save_streamed(copy, body("edits\n"), base)).value_or(""), changed);  // nothing held
  ASSERT_EQ(test::failure(save_streamed(copy, body("edits\n"), base, &held)).value_or(""), "");
  EXPECT_EQ(test::read_file(copy), "%PDF-1.7 loaded bytes\nedits\n");
  EXPECT_EQ(test::read_file(original), "%PDF-1.7 someone else's\n");

  // Deleted: the held version is still there to copy from.
  ASSERT_EQ(std::remove(original.c_str()), 0);
  ASSERT_EQ(test::failure(save_streamed(copy, body("again\n"), base, &held)).value_or(""), "");
  EXPECT_EQ(test::read_file(copy), "%PDF-1.7 loaded bytes\nagain\n");

  // Only the most recent versions stay held.
  test::write_file(dir_ + "/a.pdf", "a");
  test::write_file(dir_ + "/b.pdf", "b");
  for (const char* name : {"/a.pdf", "/b.pdf"}) {
    OpenedFile opened = open_regular_file(dir_ + name);
    held.hold(dir_ + name, opened.validator, opened.fd.get());
  }
  EXPECT_FALSE(held.open(original, base.validator));
  EXPECT_TRUE(held.open(dir_ + "/a.pdf", open_regular_file(dir_ + "/a.pdf").validator));
}

TEST_F(RegularFile, ASaveThatNamesTheVersionItReplacesRefusesAFileChangedSince) {
  const std::string file = dir_ + "/small.pdf";
  test::write_file(file, "%PDF-1.7 as loaded\n");
  const std::string loaded = open_regular_file(file).validator;
  const BodyReader nothing;
  ASSERT_EQ(test::failure(save_streamed(file, nothing, std::nullopt, nullptr, loaded)).value_or(""), "");
  EXPECT_EQ(test::read_file(file), "");

  test::write_file(file + ".new", "%PDF-1.7 someone else's\n");
  ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
  EXPECT_EQ(test::failure(save_streamed(file, nothing, std::nullopt, nullptr, loaded)).value_or(""),
            "the file changed on disk since it was opened: " + file);
  EXPECT_EQ(test::read_file(file), "%PDF-1.7 someone else's\n");

  // Gone: nobody's content is lost by writing it again.
  ASSERT_EQ(std::remove(file.c_str()), 0);
  EXPECT_EQ(test::failure(save_streamed(file, nothing, std::nullopt, nullptr, loaded)).value_or(""), "");
}

// One save_pdf call: `headers`, then `body` as its bytes.
CommandRequest save_call(std::map<std::string, std::string> headers, std::string body) {
  CommandRequest request;
  request.headers = std::move(headers);
  request.body_kind = CommandRequest::BodyKind::Bytes;
  request.read_body = [body = std::move(body), sent = std::size_t{0}](void* buffer, std::size_t size) mutable
      -> std::optional<std::size_t> {
    const std::size_t n = std::min(size, body.size() - sent);
    std::memcpy(buffer, body.data() + sent, n);
    sent += n;
    return n;
  };
  return request;
}

TEST_F(RegularFile, ALargeFileIsSavedInPartsAndABodyOverTheLimitIsRefusedWhole) {
  constexpr std::size_t kLimit = 8;
  PathGrants grants;
  const std::string target = dir_ + "/parts.pdf";
  grants.grant_write({target});
  test::write_file(target, "old");
  const auto path = [](const std::string& p) { return std::string("%2F") + p.substr(1); };
  const auto files = [this] {
    return std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator());
  };
  SaveParts parts;
  const HeldVersions held;

  // One call over the limit: refused for its size, nothing written.
  const auto whole = parts.run(save_call({{"x-save-path", path(target)}}, "123456789"), grants, held, kLimit);
  EXPECT_EQ(whole.error().status, 413);
  EXPECT_EQ(test::failure(whole).value_or(""), "the request body is larger than 8 bytes, the most one call may send: send a larger file in parts");
  EXPECT_EQ(test::read_file(target), "old");
  EXPECT_EQ(files(), 1);

  // The same bytes in three parts: the target changes only with the last.
  const auto first = parts.run(save_call({{"x-save-path", path(target)}, {"x-save-part", "more"}}, "1234"), grants, held, kLimit);
  ASSERT_TRUE(first) << first.error().message;
  const std::string session = first->at("session");
  const auto second = parts.run(save_call({{"x-save-session", session}, {"x-save-part", "more"}}, "5678"), grants, held, kLimit);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->at("session"), session);
  EXPECT_EQ(test::read_file(target), "old");
  const auto last = parts.run(save_call({{"x-save-session", session}}, "9"), grants, held, kLimit);
  ASSERT_TRUE(last) << last.error().message;
  EXPECT_EQ(*last, nullptr);
  EXPECT_EQ(test::read_file(target), "123456789");
  EXPECT_EQ(parts.open_count(), 0u);

  // A part over the limit ends its save; the session is gone with it.
  const auto begun = parts.run(save_call({{"x-save-path", path(target)}, {"x-save-part", "more"}}, "ab"), grants, held, kLimit);
  ASSERT_TRUE(begun) << begun.error().message;
  const std::string other = begun->at("session");
  EXPECT_EQ(parts.run(save_call({{"x-save-session", other}}, "too many bytes"), grants, held, kLimit).error().status, 413);
  EXPECT_EQ(test::failure(parts.run(save_call({{"x-save-session", other}}, "c"), grants, held, kLimit)).value_or(""),
            "no save in progress is called " + other + ": it ended or failed");
  EXPECT_EQ(test::read_file(target), "123456789");
  EXPECT_EQ(files(), 1);

  // Parts never name a target of their own, and only "more" continues.
  EXPECT_EQ(test::failure(parts.run(save_call({{"x-save-session", "x"}}, "c"), grants, held, kLimit)).value_or(""),
            "no save in progress is called x: it ended or failed");
  EXPECT_EQ(test::failure(parts.run(save_call({{"x-save-path", path(target)}, {"x-save-part", "last"}}, "c"), grants, held, kLimit)).value_or(""),
            "x-save-part must be \"more\" or absent");

  // Saves left behind give way to new ones, oldest first.
  std::vector<std::string> left;
  for (std::size_t i = 0; i <= kMaxOpenSaves; ++i) {
    const std::string each = dir_ + "/left" + std::to_string(i) + ".pdf";
    grants.grant_write({each});
    const auto started = parts.run(save_call({{"x-save-path", path(each)}, {"x-save-part", "more"}}, "x"), grants, held, kLimit);
    ASSERT_TRUE(started) << started.error().message;
    left.push_back(started->at("session"));
  }
  EXPECT_EQ(parts.open_count(), kMaxOpenSaves);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/left0.pdf.vl-saving"));
  EXPECT_FALSE(parts.run(save_call({{"x-save-session", left[0]}}, ""), grants, held, kLimit).ok());
  EXPECT_TRUE(parts.run(save_call({{"x-save-session", left[1]}}, ""), grants, held, kLimit).ok());
  EXPECT_EQ(test::read_file(dir_ + "/left1.pdf"), "x");
}

}  // namespace
}  // namespace velira
