// A Windows launch: the UTF-16 command line to UTF-8 arguments, then to
// launch paths with the Windows file-URL rule.

#include "host/core/command_line_windows.h"

#include <gtest/gtest.h>

#include "host/core/paths_from_args.h"

namespace velira {
namespace {

using Strings = std::vector<std::string>;

// Quoted paths keep their spaces and `""` still counts as an argument, so the list has six
// entries. The file URL comes through undecoded at this stage; turning it into a path is the work
// of `paths_from_args`.
TEST(WindowsCommandLine, SplitsAsTheSystemDoesAndConvertsToUtf8) {
  const auto split = split_command_line(
      L"\"C:\\Program Files\\Velira PDF\\velira-pdf.exe\" C:\\Docs\\a.pdf \"C:\\My Files\\\u00fcber \u6587\u66f8.pdf\" "
      L"-x \"\" file:///C:/My%20Files/a.pdf");
  EXPECT_EQ(split.not_text, 0u);
  EXPECT_EQ(split.arguments, (Strings{"C:\\Program Files\\Velira PDF\\velira-pdf.exe", "C:\\Docs\\a.pdf",
                                      "C:\\My Files\\\u00fcber \u6587\u66f8.pdf", "-x", "",
                                      "file:///C:/My%20Files/a.pdf"}));
}

// A backslash is special only in front of a quote: `\\"` gives one backslash and closes the quoted
// part, `\"` gives a literal quote, and the two that open `\\srv` both stay.
TEST(WindowsCommandLine, BackslashesBeforeQuotes) {
  const auto split = split_command_line(LR"(velira.exe "C:\Docs\\" "a\"b.pdf" \\srv\share\c.pdf)");
  EXPECT_EQ(split.arguments, (Strings{"velira.exe", "C:\\Docs\\", "a\"b.pdf", "\\\\srv\\share\\c.pdf"}));
}

TEST(WindowsCommandLine, WideArgumentsOfWmain) {
  // The array has no closing null, so the count passed below must equal its length. The last name
  // lies above U+FFFF: in 16-bit `wchar_t` it is a surrogate pair that has to become one four-byte
  // UTF-8 sequence.
  const wchar_t* argv[] = {L"velira-pdf.exe", L"\u0410\u0411\u0412.pdf", L"caf\u00e9.pdf", L"\U0001F4C4.pdf"};
  const auto converted = utf8_arguments(4, argv);
  EXPECT_EQ(converted.not_text, 0u);
  EXPECT_EQ(converted.arguments,
            (Strings{"velira-pdf.exe", "\u0410\u0411\u0412.pdf", "caf\u00e9.pdf", "\U0001F4C4.pdf"}));
}

TEST(WindowsCommandLine, AnArgumentThatIsNotUnicodeTextIsLeftOut) {
  // File names on Windows may hold an unpaired surrogate, which UTF-8 cannot carry.
  const wchar_t broken[] = {L'a', static_cast<wchar_t>(0xD800), L'.', L'p', L'd', L'f', 0};
  const wchar_t* argv[] = {L"velira-pdf.exe", broken, L"b.pdf"};
  const auto converted = utf8_arguments(3, argv);
  // The bad argument is counted and skipped, and later ones move up: `b.pdf` ends at index 1, not
  // 2.
  EXPECT_EQ(converted.not_text, 1u);
  EXPECT_EQ(converted.arguments, (Strings{"velira-pdf.exe", "b.pdf"}));
}

// The Windows function CommandLineToArgvW gives the running program's path for an empty string;
// here the result has to be an empty list.
TEST(WindowsCommandLine, AnEmptyLineHasNoArguments) { EXPECT_TRUE(split_command_line(L"").arguments.empty()); }

TEST(WindowsCommandLine, ThisProcessHasItsProgramPathFirst) {
  const auto own = launch_arguments();
  // Stops the test on an empty list, since the next line reads element 0.
  ASSERT_FALSE(own.arguments.empty());
  EXPECT_TRUE(own.arguments[0].ends_with(".exe")) << own.arguments[0];
}

// The program name and `-x` give no path, and `a.pdf` is joined to the folder passed in. In the
// URLs, `%3A` is decoded before the drive is recognised and a host turns into a `\\srv\share`
// path, while the https address passes through unchanged.
TEST(WindowsLaunchPaths, FromAWideCommandLine) {
  const auto split = split_command_line(
      L"velira-pdf.exe a.pdf -x \"C:\\Users\\\u00c5sa\\\u00fcber.pdf\" file:///C:/My%20Files/a.pdf file:///C%3A/a.pdf "
      L"file://srv/share/a.pdf file:///D:/Caf%C3%A9/%E6%96%87%E6%9B%B8.pdf https://example.com/a.pdf "
      L"\\\\srv\\share\\b.pdf");
  const auto launch = paths_from_args(split.arguments, "C:\\elsewhere", PathRule::Windows);
  EXPECT_EQ(launch.paths, (Strings{"C:\\elsewhere\\a.pdf", "C:\\Users\\\u00c5sa\\\u00fcber.pdf", "C:\\My Files\\a.pdf", "C:\\a.pdf",
                                   "\\\\srv\\share\\a.pdf", "D:\\Caf\u00e9\\\u6587\u66f8.pdf",
                                   "https://example.com/a.pdf", "\\\\srv\\share\\b.pdf"}));
  EXPECT_TRUE(launch.dropped.empty());
}

TEST(WindowsLaunchPaths, TheNativeRuleIsWindows) {
  EXPECT_EQ(kNativePathRule, PathRule::Windows);
  // A file URL with neither drive nor host names no full Windows path, so it is reported in
  // `dropped` just as it was written.
  const auto launch = paths_from_args({"velira-pdf.exe", "file:///C:/a%20b.pdf", "file:///no-drive.pdf"}, "");
  EXPECT_EQ(launch.paths, (Strings{"C:\\a b.pdf"}));
  EXPECT_EQ(launch.dropped, (Strings{"file:///no-drive.pdf"}));
}

}  // namespace
}  // namespace velira
