// What a durable save costs: a body written through AtomicSave (flush of the
// file before the rename, of the folder after it) against, in the same run
// and folder,
//   - the same write and rename without any flush (how saves were written
//     before), and
//   - cp of a file of the same size (the reference of bench/save/README.md),
//     and cp followed by `sync` of the copy, the same durability by hand.
// Each step starts from a clean page cache state (syncfs before it), so no
// step pays for another's dirty pages. Median of RUNS runs, interleaved.
//
// run: cmake --build build --target velira_bench_save &&
//      build/velira_bench_save [FOLDER=/var/tmp] [MB=200] [RUNS=5]

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/core/atomic_save.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double milliseconds(const std::function<void()>& step) {
  const auto start = Clock::now();
  step();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "durable_save: %s failed\n", what);
    std::exit(1);
  }
}

// Everything written so far in the folder's file system reaches the disk.
void settle(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(fd >= 0 && ::syncfs(fd) == 0, "syncfs");
  ::close(fd);
}

void durable_save(const fs::path& target, const std::string& body) {
  auto save = velira::AtomicSave::begin(target);
  check(save && (*save)->write(body.data(), body.size()).ok() && (*save)->commit().ok(), "the durable save");
}

// The reference without flushes: create, write, close, rename.
void plain_save(const fs::path& target, const std::string& body) {
  const std::string temporary = target.string() + ".plain";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  check(fd >= 0, "open");
  for (std::size_t done = 0; done < body.size();) {
    const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
    check(n > 0, "write");
    done += static_cast<std::size_t>(n);
  }
  check(::close(fd) == 0 && ::rename(temporary.c_str(), target.c_str()) == 0, "close and rename");
}

// Runs a command to its end.
void run(std::vector<const char*> command) {
  command.push_back(nullptr);
  const pid_t child = ::fork();
  check(child >= 0, "fork");
  if (child == 0) {
    ::execvp(command[0], const_cast<char* const*>(command.data()));
    ::_exit(127);
  }
  int status = 0;
  check(::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0, command[0]);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? argv[1] : "/var/tmp";
  const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  std::string pattern = (base / "velira-save-bench-XXXXXX").string();
  check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  const fs::path folder = pattern;

  std::string body(megabytes * 1000 * 1000, '\0');
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i + 8 <= body.size(); i += 8) {
    const auto word = random();
    std::memcpy(body.data() + i, &word, sizeof word);
  }
  const fs::path source = folder / "source.pdf";
  plain_save(source, body);

  std::vector<double> durable;
  std::vector<double> plain;
  std::vector<double> copy;
  std::vector<double> synced_copy;
  for (int round = 0; round < runs; ++round) {
    // Saves replace an existing file, as saving a document does.
    settle(folder);
    durable.push_back(milliseconds([&] { durable_save(folder / "durable.pdf", body); }));
    settle(folder);
    plain.push_back(milliseconds([&] { plain_save(folder / "plain.pdf", body); }));
    settle(folder);
    fs::remove(folder / "copied.pdf");
    const fs::path copied = folder / "copied.pdf";
    copy.push_back(milliseconds([&] { run({"cp", source.c_str(), copied.c_str()}); }));
    settle(folder);
    fs::remove(copied);
    synced_copy.push_back(milliseconds([&] {
      run({"cp", source.c_str(), copied.c_str()});
      run({"sync", copied.c_str()});
    }));
  }
  settle(folder);
  const bool same = fs::file_size(folder / "durable.pdf") == body.size();
  fs::remove_all(folder);

  const double d = median(durable);
  const double p = median(plain);
  const double c = median(copy);
  const double s = median(synced_copy);
  std::printf("%zu MB body in %s, median of %d runs (durable file complete: %s)\n", megabytes, base.c_str(), runs,
              same ? "yes" : "NO");
  std::printf("  AtomicSave (flush file, rename, flush folder): %7.0f ms\n", d);
  std::printf("  write + rename without flushes:               %7.0f ms\n", p);
  std::printf("  cp of the same file (reference):              %7.0f ms\n", c);
  std::printf("  cp, then sync of the copy:                    %7.0f ms\n", s);
  std::printf("  ratio durable / cp: %.2f   without flushes / cp: %.2f   cp + sync / cp: %.2f\n", d / c, p / c, s / c);
  std::printf("  cost of the flushes: durable / without flushes %.2f, durable / (cp + sync) %.2f\n", d / p, d / s);
  std::printf("  runs (ms): durable");
  for (const double v : durable) std::printf(" %.0f", v);
  std::printf("; plain");
  for (const double v : plain) std::printf(" %.0f", v);
  std::printf("; cp");
  for (const double v : copy) std::printf(" %.0f", v);
  std::printf("; cp + sync");
  for (const double v : synced_copy) std::printf(" %.0f", v);
  std::printf("\n");
  return same ? 0 : 1;
}
