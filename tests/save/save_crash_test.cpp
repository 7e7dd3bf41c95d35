// Crash safety of `save_pdf`: whatever happens during a save,
// the target is either its old self or the complete new file.
//
// - A process that runs the save command is killed with SIGKILL while it is
//   writing a large body (the temporary file is seen partly written): the
//   target is byte for byte as it was.
// - A full disk (a 1 MiB tmpfs) fails with the system's text and leaves the
//   target unchanged; a read-only file system likewise.
// Mounting needs root (or CAP_SYS_ADMIN); without it those tests are skipped
// with a message.

#include "tests/support/files.h"
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "host/core/percent_encoding.h"
#include "tests/support/save_command.h"

namespace velira {
namespace {

namespace fs = std::filesystem;

using test::read_file;
using test::write_file;

std::string pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::mt19937_64 random(seed);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const auto word = random();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  return bytes;
}

// The command as the bridge runs it.
std::optional<std::string> save(const fs::path& path, const std::string& content) {
  CommandRequest request;
  request.headers["x-save-path"] = percent_encode_component(path.string());
  request.body_kind = CommandRequest::BodyKind::Bytes;
  request.body.assign(content.begin(), content.end());
  return test::run_save_command(std::move(request));
}

long long size_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

class SaveCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "velira-crash-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A tmpfs of `options` on the test folder; false when not permitted.
  bool mount_tmpfs(const char* options) {
    if (::mount("velira-test", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) {
      mount_error_ = std::strerror(errno);
      return false;
    }
    mounted_ = true;
    return true;
  }
  fs::path dir_;
  bool mounted_ = false;
  std::string mount_error_;
};

// Runs the save of `body` to `target` in a child process and kills it with
// SIGKILL once its temporary file is partly written. Returns the temporary
// file's size at the end, or -1 when the child finished before the kill.
long long save_and_kill_mid_write(const fs::path& target, const std::string& body) {
  const fs::path temporary = target.string() + ".vl-saving";
  const pid_t child = ::fork();
  if (child < 0) return -2;
  if (child == 0) {
    const auto error = save(target, body);
    ::_exit(error ? 1 : 0);
  }
  const auto length = static_cast<long long>(body.size());
  bool killed = false;
  for (;;) {
    const long long written = size_of(temporary);
    if (written > 0 && written < length) {
      ::kill(child, SIGKILL);
      killed = true;
      break;
    }
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return -1;  // done already
    const timespec pause{0, 100'000};
    ::nanosleep(&pause, nullptr);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!killed || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) return -1;
  return size_of(temporary);
}

TEST_F(SaveCrash, KilledInTheMiddleOfTheWriteLeavesTheTargetAsItWas) {
  const fs::path target = dir_ / "document.pdf";
  const std::string old_content = pattern(3u << 20, 1);
  const std::string new_content = pattern(512u << 20, 2);
  write_file(target, old_content);
  int caught = 0;
  for (int attempt = 0; attempt < 5 && caught == 0; ++attempt) {
    const long long left = save_and_kill_mid_write(target, new_content);
    if (left < 0) {
      // The save completed before the kill: the target is the new file, whole.
      ASSERT_TRUE(read_file(target) == new_content);
      write_file(target, old_content);
      continue;
    }
    ++caught;
    EXPECT_GT(left, 0);
    EXPECT_LT(left, static_cast<long long>(new_content.size()));
    const std::string now = read_file(target);
    ASSERT_EQ(now.size(), old_content.size());
    EXPECT_TRUE(now == old_content) << "the target changed";
  }
  ASSERT_EQ(caught, 1) << "no attempt was killed mid-write";
  // The next save replaces the partial temporary file and succeeds.
  const std::string small = pattern(1000, 3);
  EXPECT_EQ(save(target, small), std::nullopt);
  EXPECT_TRUE(read_file(target) == small);
  EXPECT_FALSE(fs::exists(target.string() + ".vl-saving"));
}

// Kills at moments spread over a whole save (from before the write starts
// to after the rename): the target is always the old or the new content in
// full, never a mixture.
TEST_F(SaveCrash, KilledAtAnyMomentTheTargetIsOldOrNewInFull) {
  const fs::path target = dir_ / "document.pdf";
  const std::string old_content = pattern(1u << 20, 4);
  const std::string new_content = pattern(48u << 20, 5);
  const auto now_ns = [] {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
  };
  // How long one whole save takes in a child process here.
  write_file(target, old_content);
  const long long start = now_ns();
  const pid_t probe = ::fork();
  ASSERT_GE(probe, 0);
  if (probe == 0) ::_exit(save(target, new_content) ? 1 : 0);
  int probe_status = 0;
  ::waitpid(probe, &probe_status, 0);
  const long long whole = now_ns() - start;
  ASSERT_TRUE(WIFEXITED(probe_status) && WEXITSTATUS(probe_status) == 0);

  int saw_old = 0;
  int saw_new = 0;
  for (int step = 0; step <= 12; ++step) {
    write_file(target, old_content);
    const long long delay = step <= 10 ? whole * step / 10 : whole * (step - 8);  // 0 .. 1x, then 3x, 4x
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(save(target, new_content) ? 1 : 0);
    const timespec pause{static_cast<time_t>(delay / 1'000'000'000LL), static_cast<long>(delay % 1'000'000'000LL)};
    ::nanosleep(&pause, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = read_file(target);
    if (now == old_content) {
      ++saw_old;
    } else {
      ASSERT_TRUE(now == new_content) << "step " << step << ": a mixture of " << now.size() << " bytes";
      ++saw_new;
    }
  }
  RecordProperty("old", saw_old);
  RecordProperty("new", saw_new);
  EXPECT_GT(saw_old, 0);
  EXPECT_GT(saw_new, 0) << "no save finished even with four times a whole save's time";
}

TEST_F(SaveCrash, FullDiskFailsWithTheSystemTextAndKeepsTheTarget) {
  if (!mount_tmpfs("size=1m,mode=0755")) GTEST_SKIP() << "cannot mount a tmpfs here (" << mount_error_ << "); run as root";
  const fs::path target = dir_ / "document.pdf";
  const std::string old_content = pattern(200u << 10, 7);
  write_file(target, old_content);
  ASSERT_TRUE(read_file(target) == old_content);

  EXPECT_EQ(save(target, pattern(4u << 20, 8)), "No space left on device (os error 28)");
  EXPECT_TRUE(read_file(target) == old_content);
  // The partial temporary file is gone, giving its space back.
  EXPECT_FALSE(fs::exists(target.string() + ".vl-saving"));

  // A save that fits succeeds.
  const std::string small = pattern(100u << 10, 9);
  EXPECT_EQ(save(target, small), std::nullopt);
  EXPECT_TRUE(read_file(target) == small);
  EXPECT_FALSE(fs::exists(target.string() + ".vl-saving"));
}

TEST_F(SaveCrash, ReadOnlyFileSystemFailsWithTheSystemTextAndKeepsTheTarget) {
  if (!mount_tmpfs("size=1m,mode=0755")) GTEST_SKIP() << "cannot mount a tmpfs here (" << mount_error_ << "); run as root";
  const fs::path target = dir_ / "document.pdf";
  write_file(target, "old content");
  ASSERT_EQ(::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, "size=1m"), 0)
      << std::strerror(errno);
  EXPECT_EQ(save(target, "new content"), "Read-only file system (os error 30)");
  EXPECT_EQ(read_file(target), "old content");
  EXPECT_FALSE(fs::exists(target.string() + ".vl-saving"));
}

}  // namespace
}  // namespace velira
