#include "host/core/paths_from_args.h"

#include <gtest/gtest.h>

namespace velira {
namespace {

struct UrlCase {
  const char* url;
  PathRule rule;
  const char* expected;  // nullptr: not converted
};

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
                    UrlCase{"https://example.com/a.pdf", PathRule::Windows, nullptr}));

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
                    UrlCase{"/tmp/a.pdf", PathRule::Posix, nullptr}));

TEST(PathsFromArgs, DropsProgramAndOptionsKeepsOrder) {
  EXPECT_EQ(paths_from_args({"velira-pdf", "a.pdf", "-x", "b.pdf"}, PathRule::Posix),
            (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_EQ(paths_from_args({"velira-pdf", "--automation", "", "-", "c.pdf"}, PathRule::Posix),
            (std::vector<std::string>{"", "c.pdf"}));
  EXPECT_TRUE(paths_from_args({"velira-pdf"}, PathRule::Posix).empty());
  EXPECT_TRUE(paths_from_args({}, PathRule::Posix).empty());
}

TEST(PathsFromArgs, ConvertsFileUrlsAndPassesEverythingElseThrough) {
  const std::vector<std::string> args{"velira-pdf",      "file:///tmp/a%20b.pdf", "C:\\docs\\a.pdf", "a.pdf",
                                      "https://x.org/a", "file://srv/share/a.pdf", "mailto:x@y.z"};
  EXPECT_EQ(paths_from_args(args, PathRule::Posix),
            (std::vector<std::string>{"/tmp/a b.pdf", "C:\\docs\\a.pdf", "a.pdf", "https://x.org/a",
                                      "file://srv/share/a.pdf", "mailto:x@y.z"}));
  EXPECT_EQ(paths_from_args({"v", "file:///C:/My%20Files/a.pdf", "C:\\docs\\a.pdf", "file://srv/share/a.pdf"},
                            PathRule::Windows),
            (std::vector<std::string>{"C:\\My Files\\a.pdf", "C:\\docs\\a.pdf", "\\\\srv\\share\\a.pdf"}));
}

}  // namespace
}  // namespace velira
