/*
 * Turns a file extension into a glob that accepts either letter case, and runs the result through
 * the system's `fnmatch` to show that it matches as meant.
 */
#include "host/core/file_filter.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

namespace velira {
namespace {

TEST(FileFilter, ExtensionPatterns) {
  // Each letter becomes a pair in brackets and digits stay bare. Brackets also make `*` and `?`
  // literal, so `a*?` gives `*.[aA][*][?]`; only a lone `*` keeps its meaning.
  const struct {
    const char* extension;
    const char* pattern;
  } cases[] = {
      {"pdf", "*.[pP][dD][fF]"},
      {"PDF", "*.[pP][dD][fF]"},
      {".pdf", "*.[pP][dD][fF]"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"mp4", "*.[mM][pP]4"},
      {"*", "*"},
      {"", ""},
      {".", ""},
      {"a*?", "*.[aA][*][?]"},
  };
  for (const auto& c : cases) EXPECT_EQ(extension_pattern(c.extension), c.pattern) << c.extension;
}

TEST(FileFilter, MatchesNamesWithoutRegardToCase) {
  const std::string pattern = extension_pattern("pdf");
  for (const char* name : {"a.pdf", "A.PDF", "report.Pdf", "x y.pDf", ".pdf"}) {
    EXPECT_EQ(fnmatch(pattern.c_str(), name, 0), 0) << name;
  }
  for (const char* name : {"a.pdfx", "apdf", "a.pd", "a.pdf.txt"}) {
    EXPECT_NE(fnmatch(pattern.c_str(), name, 0), 0) << name;
  }
}

}  // namespace
}  // namespace velira
