/*
 * Checks how a launch that only asks for help or the version is recognised and answered.
 * `info_request` looks through the arguments after the program's path for the first such option,
 * and `info_answer` gives the text for it, or nothing when the launch is an ordinary one. The
 * usage text carries the name the program was started by.
 */
#include "host/core/info_options.h"

#include <gtest/gtest.h>

#include <ostream>

#include "config/app_config.h"

namespace velira {
namespace {

// `arguments` is the whole list as launched, with the program's path at index 0.
struct RequestCase {
  std::vector<std::string> arguments;
  InfoRequest expected;
};

// Readable test names: the argument list.
void PrintTo(const RequestCase& c, std::ostream* out) {
  // GoogleTest finds this function through the namespace of `RequestCase`, so the two must stay
  // together. The brackets keep an empty argument visible.
  for (const auto& argument : c.arguments) *out << '[' << argument << ']';
}

class InfoRequestOf : public testing::TestWithParam<RequestCase> {};

TEST_P(InfoRequestOf, FirstInfoOptionBeforeDoubleDashDecides) {
  EXPECT_EQ(info_request(GetParam().arguments), GetParam().expected);
}

// Unknown options and file names do not end the search: `--unknown --version --help` gives
// `Version`, the first one known. A lone `--help` is the program's path, and an empty list is
// accepted too.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoRequestOf,
    testing::Values(RequestCase{{"velira-pdf"}, InfoRequest::None},
                    RequestCase{{"velira-pdf", "a.pdf", "-x"}, InfoRequest::None},
                    RequestCase{{"velira-pdf", "--version"}, InfoRequest::Version},
                    RequestCase{{"velira-pdf", "a.pdf", "--help", "b.pdf"}, InfoRequest::Help},
                    RequestCase{{"velira-pdf", "-h"}, InfoRequest::Help},
                    RequestCase{{"velira-pdf", "--unknown", "--version", "--help"}, InfoRequest::Version},
                    RequestCase{{"velira-pdf", "--help", "--version"}, InfoRequest::Help},
                    // After "--" they are file names; the program's own path never counts.
                    RequestCase{{"velira-pdf", "--", "--help", "--version"}, InfoRequest::None},
                    RequestCase{{"--help"}, InfoRequest::None},
                    RequestCase{{}, InfoRequest::None},
                    // Only the exact spellings.
                    RequestCase{{"velira-pdf", "--Help", "--versions", "-v", "-help"}, InfoRequest::None}));

TEST(VersionText, IsProductAndVersionOnOneLine) {
  EXPECT_EQ(version_text(), "Velira PDF " + std::string(config::kVersion) + "\n");
}

TEST(UsageText, NamesTheProgramAndItsOptions) {
  const std::string text = usage_text("velira-pdf");
  EXPECT_TRUE(text.starts_with("Usage: velira-pdf [OPTION...] [FILE...]\n")) << text;
  for (const char* option : {"--help", "--version", "--"}) EXPECT_NE(text.find(option), std::string::npos) << option;
  EXPECT_TRUE(text.ends_with("\n"));
  // With no name to show, the text falls back to `velira-pdf`.
  EXPECT_TRUE(usage_text("").starts_with("Usage: velira-pdf "));
}

TEST(InfoAnswer, NamesTheProgramAsLaunched) {
  // An empty optional, unlike an empty text, says that no information was asked for.
  EXPECT_EQ(info_answer({"/usr/lib/velira-pdf/velira-pdf", "a.pdf"}), std::nullopt);
  EXPECT_EQ(info_answer({"./velira-pdf", "--version"}), version_text());
  EXPECT_EQ(info_answer({"/usr/bin/velira-pdf", "--help"}), usage_text("velira-pdf"));
  EXPECT_EQ(info_answer({"my-viewer", "-h"}), usage_text("my-viewer"));
  // Nothing follows the last slash, so the name is empty and the fallback is used.
  EXPECT_EQ(info_answer({"/opt/", "-h"}), usage_text("velira-pdf"));
}

}  // namespace
}  // namespace velira
