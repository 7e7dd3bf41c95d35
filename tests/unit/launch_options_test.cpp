#include "host/core/launch_options.h"

#include <gtest/gtest.h>

namespace velira {
namespace {

TEST(LaunchArguments, KeepsUtf8ArgumentsInOrderAndLeavesOutTheRest) {
  const char* argv[] = {"velira-pdf", "a.pdf", "caf\xc3\xa9.pdf", "legacy-\xe9.pdf", "", "--automation"};
  testing::internal::CaptureStderr();
  const auto arguments = launch_arguments(6, argv);
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(arguments, (std::vector<std::string>{"velira-pdf", "a.pdf", "caf\xc3\xa9.pdf", "", "--automation"}));
  EXPECT_EQ(warnings, "velira-pdf: ignoring an argument that is not UTF-8 text\n");
}

TEST(HostOptions, ReadsTheOptionsBeforeDoubleDash) {
  EXPECT_TRUE(host_options({"velira-pdf", "--automation"}).automation);
  EXPECT_TRUE(host_options({"velira-pdf", "a.pdf", "--devtools"}).developer_extras);
  EXPECT_FALSE(host_options({"velira-pdf", "--", "--automation"}).automation);
  EXPECT_FALSE(host_options({"--automation"}).automation);
}

}  // namespace
}  // namespace velira
