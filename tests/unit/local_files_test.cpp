#include "host/core/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/core/regular_file.h"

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

TEST(SaveRefusal, OnlyTargetsFromTheSaveDialogAreWritten) {
  PathGrants grants;
  grants.grant_write({"/docs/ok.pdf"});
  grants.grant_read({"/docs/read-only-grant.pdf"});
  const auto request = [](const char* header, CommandRequest::BodyKind kind = CommandRequest::BodyKind::Bytes) {
    CommandRequest r;
    if (header) r.headers["x-save-path"] = header;
    r.body_kind = kind;
    return r;
  };
  const struct {
    CommandRequest request;
    const char* refused;  // nullptr: left to the save command
  } cases[] = {
      {request("%2Fdocs%2Fok.pdf"), nullptr},
      {request("%2Fdocs%2Fother.pdf"), "saving to /docs/other.pdf is not allowed: it was not chosen in the Save dialog"},
      {request("%2Fdocs%2Fread-only-grant.pdf"),
       "saving to /docs/read-only-grant.pdf is not allowed: it was not chosen in the Save dialog"},
      {request("rel%2Fa.pdf"), "the save path must be absolute: rel/a.pdf"},
      // The save command's own errors keep their texts and order.
      {request(nullptr), nullptr},
      {request("%FF"), nullptr},
      {request("\xC3\xA9"), nullptr},
      {request("%2Fdocs%2Fother.pdf", CommandRequest::BodyKind::Json), nullptr},
      {request(""), nullptr},
  };
  for (const auto& c : cases) {
    const auto refused = save_refusal(c.request, grants);
    EXPECT_EQ(refused.value_or(""), c.refused ? c.refused : "") << c.request.header("x-save-path").value_or("(none)");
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
      {dir_, 404, "not a regular file: " + dir_},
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

}  // namespace
}  // namespace velira
