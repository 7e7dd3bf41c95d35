/*
 * Checks how launch arguments become the list of files to open. file_url_to_path turns one file
 * URL into a path under an explicit Windows or Posix rule, so both sets of rules run on any
 * platform. paths_from_args drops the program name and the options, converts the file URLs and
 * joins relative names to the launching folder; URLs it cannot convert go into a separate list.
 */
#include "host/core/paths_from_args.h"

#include <gtest/gtest.h>

namespace velira {
namespace {

struct UrlCase {
  const char* url;
  PathRule rule;
  const char* expected;  // nullptr: not converted
};

// Empty on purpose: it only gives the two tables below one shared test body, which takes the rule
// from each case.
class FileUrlToPath : public testing::TestWithParam<UrlCase> {};

TEST_P(FileUrlToPath, Converts) {
  const auto& c = GetParam();
  const auto path = file_url_to_path(c.url, c.rule);
  if (c.expected) {
    ASSERT_TRUE(path.has_value()) << c.url;
    EXPECT_EQ(*path, c.expected);
  } else {
    EXPECT_FALSE(path.has_value()) << c.url << " gave " << path.value_or("");
  }
}

// The host part decides the form: an empty host or localhost needs a drive letter, another host
// becomes a network path, so srv/share/a.pdf gives \\srv\share\a.pdf. Dot segments are resolved,
// and an encoded slash or backslash is refused because decoding it would add a separator that the
// URL did not have.
INSTANTIATE_TEST_SUITE_P(
    Windows, FileUrlToPath,
    testing::Values(UrlCase{"file:///C:/My%20Files/a.pdf", PathRule::Windows, "C:\\My Files\\a.pdf"},
                    UrlCase{"file:///C%3A/a.pdf", PathRule::Windows, "C:\\a.pdf"},
                    UrlCase{"file:///c%3a/a.pdf", PathRule::Windows, "c:\\a.pdf"},
                    UrlCase{"FILE:///D:/x/y.pdf", PathRule::Windows, "D:\\x\\y.pdf"},
                    UrlCase{"file://localhost/C:/a.pdf", PathRule::Windows, "C:\\a.pdf"},
                    UrlCase{"file://srv/share/a.pdf", PathRule::Windows, "\\\\srv\\share\\a.pdf"},
                    UrlCase{"file:///C:/a/../b.pdf", PathRule::Windows, "C:\\b.pdf"},
                    UrlCase{"file:///C:/%CE%B1.pdf", PathRule::Windows, "C:\\\xCE\xB1.pdf"},
                    UrlCase{"file:///docs/a.pdf", PathRule::Windows, nullptr},        // no drive letter
                    UrlCase{"file:///C:/%FF.pdf", PathRule::Windows, nullptr},        // not UTF-8
                    UrlCase{"file:///C:/a%2Fb.pdf", PathRule::Windows, nullptr},      // encoded separators
                    UrlCase{"file:///C:/a%5C..%5Cb.pdf", PathRule::Windows, nullptr},
                    UrlCase{"file://../f:", PathRule::Windows, nullptr},              // a dot host
                    UrlCase{"https://example.com/a.pdf", PathRule::Windows, nullptr}));

// A query and a fragment are cut off, and a "%" without two hex digits after it stays as it is.
// %5C is accepted here though Windows refuses it, since a backslash is an ordinary character in a
// Posix name.
INSTANTIATE_TEST_SUITE_P(
    Posix, FileUrlToPath,
    testing::Values(UrlCase{"file:///home/me/a%20b.pdf", PathRule::Posix, "/home/me/a b.pdf"},
                    UrlCase{"file://localhost/tmp/a.pdf", PathRule::Posix, "/tmp/a.pdf"},
                    UrlCase{"file:///tmp/%E2%82%AC.pdf?x#frag", PathRule::Posix, "/tmp/\xE2\x82\xAC.pdf"},
                    UrlCase{"file:///tmp/100%.pdf", PathRule::Posix, "/tmp/100%.pdf"},
                    UrlCase{"file:///tmp/./x/../a.pdf", PathRule::Posix, "/tmp/a.pdf"},
                    UrlCase{"file://srv/share/a.pdf", PathRule::Posix, nullptr},     // foreign host
                    UrlCase{"file:///tmp/%00.pdf", PathRule::Posix, nullptr},        // NUL byte
                    UrlCase{"file:///tmp/%C3.pdf", PathRule::Posix, nullptr},        // not UTF-8
                    UrlCase{"file:///tmp/..%2F..%2Fetc/a.pdf", PathRule::Posix, nullptr},  // encoded "/"
                    UrlCase{"file:///tmp/a%2fb.pdf", PathRule::Posix, nullptr},
                    UrlCase{"file:///tmp/a%5Cb.pdf", PathRule::Posix, "/tmp/a\\b.pdf"},  // a name's own "\"
                    UrlCase{"/tmp/a.pdf", PathRule::Posix, nullptr}));

// The default folder is absolute, so a relative argument shows up in a result with "/work/" in
// front.
std::vector<std::string> posix_paths(const std::vector<std::string>& args, std::string_view cwd = "/work") {
  return paths_from_args(args, cwd, PathRule::Posix).paths;
}

// The first argument goes whatever it is, and a lone "-" counts as an option. An empty argument is
// kept as it is and not joined to the folder.
TEST(PathsFromArgs, DropsProgramAndOptionsKeepsOrder) {
  EXPECT_EQ(posix_paths({"velira-pdf", "/a.pdf", "-x", "/b.pdf"}), (std::vector<std::string>{"/a.pdf", "/b.pdf"}));
  EXPECT_EQ(posix_paths({"velira-pdf", "--automation", "", "-", "/c.pdf"}), (std::vector<std::string>{"", "/c.pdf"}));
  EXPECT_TRUE(posix_paths({"velira-pdf"}).empty());
  EXPECT_TRUE(posix_paths({}).empty());
}

// Only the first "--" is taken away. After it every argument is a name, even a second "--" or one
// that looks like an option.
TEST(PathsFromArgs, DoubleDashEndsTheOptions) {
  EXPECT_EQ(posix_paths({"velira-pdf", "-x", "--", "-dash.pdf", "--", "--automation"}),
            (std::vector<std::string>{"/work/-dash.pdf", "/work/--", "/work/--automation"}));
}

// A leading "./" is removed, but "../" is joined as plain text and not resolved. An argument with
// a scheme, such as https: or mailto:, passes through untouched.
TEST(PathsFromArgs, RelativePathsBecomeAbsoluteAgainstTheLaunchingFolder) {
  const struct {
    const char* argument;
    const char* cwd;
    const char* expected;
  } cases[] = {
      {"a.pdf", "/home/me/docs", "/home/me/docs/a.pdf"},
      {"./a.pdf", "/home/me/docs", "/home/me/docs/a.pdf"},
      {"sub/a.pdf", "/home/me/", "/home/me/sub/a.pdf"},
      {"../a.pdf", "/home/me", "/home/me/../a.pdf"},
      {"a.pdf", "/", "/a.pdf"},
      {"/abs/a.pdf", "/home/me", "/abs/a.pdf"},
      {"C:\\docs\\a.pdf", "/w", "/w/C:\\docs\\a.pdf"},  // a name with a colon, on this platform
      {"https://x.org/a.pdf", "/w", "https://x.org/a.pdf"},
      {"mailto:x@y.z", "/w", "mailto:x@y.z"},
      {"a.pdf", "", "a.pdf"},  // no working folder known
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posix_paths({"v", c.argument}, c.cwd), std::vector<std::string>{c.expected}) << c.argument;
  }
}

TEST(PathsFromArgs, FileUrlsAreTrimmedConvertedOrDroppedWithNotice) {
  // Blanks and the line feed around the first URL are trimmed before it is converted. The three
  // refused URLs do not stop the one after them.
  const auto launch = paths_from_args({"v", "  file:///tmp/a%20b.pdf\n", "file://srv/share/a.pdf", "file:///tmp/%00.pdf",
                                       "file:///tmp/%FF.pdf", "file:///tmp/b.pdf"},
                                      "/w", PathRule::Posix);
  EXPECT_EQ(launch.paths, (std::vector<std::string>{"/tmp/a b.pdf", "/tmp/b.pdf"}));
  // The dropped list has the URLs as they were given, in their order, so a notice can name them.
  EXPECT_EQ(launch.dropped,
            (std::vector<std::string>{"file://srv/share/a.pdf", "file:///tmp/%00.pdf", "file:///tmp/%FF.pdf"}));
}

TEST(PathsFromArgs, WindowsRuleConvertsUrlsAndMakesPathsAbsoluteAgainstTheLaunchFolder) {
  // Names without a full path take what they lack from C:\w: "\top.pdf" gets the drive, "c:c.pdf"
  // the folder, with the drive letter compared regardless of case. "D:d.pdf" stays as it is,
  // because the launch folder says nothing about the current folder on D:.
  EXPECT_EQ(paths_from_args({"v", "file:///C:/My%20Files/a.pdf", "C:\\docs\\a.pdf", "file://srv/share/a.pdf", "a.pdf",
                             ".\\sub\\b.pdf", "\\top.pdf", "c:c.pdf", "D:d.pdf", "\\\\srv\\s\\e.pdf", "D:/f.pdf",
                             "https://example.com/g.pdf"},
                            "C:\\w", PathRule::Windows)
                .paths,
            (std::vector<std::string>{"C:\\My Files\\a.pdf", "C:\\docs\\a.pdf", "\\\\srv\\share\\a.pdf",
                                      "C:\\w\\a.pdf", "C:\\w\\sub\\b.pdf", "C:\\top.pdf", "C:\\w\\c.pdf", "D:d.pdf",
                                      "\\\\srv\\s\\e.pdf", "D:/f.pdf", "https://example.com/g.pdf"}));
  // A launch from a network share, and one whose folder is unknown.
  EXPECT_EQ(paths_from_args({"v", "a.pdf"}, "\\\\srv\\share\\", PathRule::Windows).paths,
            (std::vector<std::string>{"\\\\srv\\share\\a.pdf"}));
  EXPECT_EQ(paths_from_args({"v", "a.pdf"}, "", PathRule::Windows).paths, (std::vector<std::string>{"a.pdf"}));
}

}  // namespace
}  // namespace velira
