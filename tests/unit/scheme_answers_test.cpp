/*
 * Checks how page requests to the custom schemes are answered, from the raw URL to the file's
 * bytes. The guard comes first: it either returns a finished answer, such as a refusal or a
 * preflight reply, or nothing, which lets the request go on. A local path must then have been
 * granted before its file is served. Ranges are tied to the ETag of the first answer, so the file
 * tests make several requests against one shared set of held versions.
 */
#include "host/core/scheme_answers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace velira {
namespace {

// Compares names exactly, case included, and returns an empty string for a missing header, which
// is why the ETag is checked for being non-empty before use.
std::string header(const SchemeAnswer& answer, std::string_view name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return {};
}

TEST(GlobMatches, StarCrossesSeparatorsAndQuestionMarkTakesOne) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // The pattern must cover the whole text: "a*b*c" fits "aXbYbZc" with the second star taking
  // "YbZ", but fails on "aXbYcZ" because nothing can take the final Z.
  for (const Case& c : {Case{"**", "/home/a/b.pdf", true}, Case{"**", "C:\\a\\b.pdf", true}, Case{"*", "", true},
                        Case{"/home/*.pdf", "/home/a/b.pdf", true}, Case{"/home/*.pdf", "/home/a/b.txt", false},
                        Case{"?.pdf", "a.pdf", true}, Case{"?.pdf", "ab.pdf", false}, Case{"a*b*c", "aXbYbZc", true},
                        Case{"a*b*c", "aXbYcZ", false}, Case{"", "", true}, Case{"", "a", false}}) {
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
  }
}

TEST(UrlPath, PathWithoutQueryOrFragmentStillEncoded) {
  EXPECT_EQ(url_path("velira://localhost/web/viewer.html?file=a#page=2"), "/web/viewer.html");
  // The encoded %23 must stay encoded: decoded before the cut, it would become a '#' and the rest
  // of the name would be lost as a fragment.
  EXPECT_EQ(url_path("velira-file://localhost/C%3A%5Ca%23b.pdf"), "/C%3A%5Ca%23b.pdf");
  EXPECT_EQ(url_path("velira://localhost"), "/");
  EXPECT_EQ(url_path("velira://localhost?x"), "/");
}

TEST(SchemeGuard, PreflightMethodAndOrigin) {
  const SchemeRules files = local_file_rules();
  // The last argument tells whether the request comes from the application's own pages. A
  // preflight gets its reply even when it is false.
  const auto preflight = guard_answer(files, "OPTIONS", false);
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(header(*preflight, "Access-Control-Allow-Origin"), "velira://localhost");

  // Passing true here shows that the method alone causes the refusal.
  const auto post = guard_answer(files, "POST", true);
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  EXPECT_EQ(post->body, "this scheme answers GET, HEAD requests only");

  const auto foreign = guard_answer(files, "GET", false);
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  EXPECT_EQ(foreign->body, "local files are served to the application's own pages only");

  EXPECT_FALSE(guard_answer(files, "GET", true));
  // The app scheme serves any page (its own pages load from it).
  EXPECT_FALSE(guard_answer(app_asset_rules(), "GET", false));
}

class LocalFileAnswer : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("velira-scheme-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "a.pdf").string();
    test::write_file(path_, "0123456789");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Opens the path afresh for each request, as separate requests would, while held_ carries over
  // between the calls of one test.
  SchemeAnswer get(std::optional<std::string_view> if_match, std::optional<std::string_view> range) {
    return local_file_answer(open_regular_file(path_), path_, if_match, range, held_);
  }

  std::filesystem::path folder_;
  std::string path_;
  HeldVersions held_;
};

TEST_F(LocalFileAnswer, RangesOfTheVersionTheReaderStartedOn) {
  const SchemeAnswer whole = get(std::nullopt, std::nullopt);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.content_type, "application/pdf");
  EXPECT_TRUE(whole.file);
  EXPECT_EQ(whole.length, 10u);
  const std::string version = header(whole, "ETag");
  ASSERT_FALSE(version.empty());

  // Both ends of a range count, so 2-4 is 4 - 2 + 1 = 3 bytes starting at offset 2.
  const SchemeAnswer part = get(version, "bytes=2-4");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.first, 2u);
  EXPECT_EQ(part.length, 3u);
  EXPECT_EQ(header(part, "Content-Range"), "bytes 2-4/10");

  // The file has 10 bytes, so a range starting at 20 can't be satisfied.
  EXPECT_EQ(get(version, "bytes=20-").status, 416);

  // The rename puts a different file under the same name, so the old ETag no longer fits and the
  // request must fail instead of mixing bytes of two versions.
  test::write_file(path_ + ".new", "another version");
  std::filesystem::rename(path_ + ".new", path_);
  const SchemeAnswer changed = get(version, "bytes=0-1");
  EXPECT_EQ(changed.status, 412);
  EXPECT_EQ(changed.body, "the file changed on disk since it was opened: " + path_);
}

TEST(LocalFilePath, OnlyGrantedPathsPass) {
  PathGrants grants;
  grants.grant_read({"/docs/a.pdf"});
  EXPECT_EQ(std::get<std::string>(local_file_path_or_refusal("/docs/a.pdf", grants)), "/docs/a.pdf");
  // std::get throws if the variant holds the other alternative, so a path let through by mistake
  // fails the test here.
  const auto refused = std::get<SchemeAnswer>(local_file_path_or_refusal("/docs/b.pdf", grants));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "the file was not opened by the user: /docs/b.pdf");
  EXPECT_EQ(std::get<SchemeAnswer>(local_file_path_or_refusal("", grants)).status, 400);
}

}  // namespace
}  // namespace velira
