/*
 * Checks that a launch's arguments and working folder survive encoding and decoding, and that the
 * decoder gives nothing for malformed or oversized text.
 */
#include "host/core/launch_message.h"

#include <gtest/gtest.h>

#include <string>

namespace velira {
namespace {

TEST(LaunchMessage, ArgumentsAndFolderComeBackAsSent) {
  // Quotes, backslashes, UTF-8 bytes and an empty last argument are the parts that encoding as
  // JSON could easily lose or change.
  const LaunchMessage sent{{"C:\\Program Files\\Velira PDF\\velira-pdf.exe", "--", "r\xC3\xA9sum\xC3\xA9.pdf", ""},
                           "D:\\Docs \"quoted\""};
  const auto received = decode_launch_message(encode_launch_message(sent));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->arguments, sent.arguments);
  EXPECT_EQ(received->working_directory, sent.working_directory);
}

TEST(LaunchMessage, AnythingElseOnThePipeIsRefused) {
  const std::string refused[] = {
      "",
      "not json",
      "[]",
      R"({"arguments": ["a"]})",
      R"({"cwd": "C:\\"})",
      R"({"arguments": "a.pdf", "cwd": "C:\\"})",
      R"({"arguments": ["a", 1], "cwd": "C:\\"})",
      R"({"arguments": [], "cwd": null})",
      R"({"arguments": ["a"], "cwd": "C:\\")",  // cut short
      "{\"arguments\": [\"\xFF\"], \"cwd\": \"C:\\\\\"}",
      R"({"arguments": ["\ud800"], "cwd": "C:\\"})",
  };
  for (const auto& text : refused) EXPECT_FALSE(decode_launch_message(text)) << text;
}

TEST(LaunchMessage, AMessageOverTheLimitIsRefused) {
  // This argument alone fills the limit, so the JSON around it takes the message over.
  LaunchMessage large{{std::string(kMaxLaunchMessageBytes, 'a')}, "C:\\"};
  EXPECT_FALSE(decode_launch_message(encode_launch_message(large)));
}

}  // namespace
}  // namespace velira
