/*
 * Compares the profile folders with the path Windows itself reports for local application data,
 * with the identifier added.
 */
#include "host/core/profile_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "host/core/wide_text_windows.h"

namespace velira {
namespace {

TEST(WindowsProfileFolder, InTheLocalApplicationDataFolderNamedAfterTheIdentifier) {
  wchar_t* local = nullptr;
  ASSERT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)));
  // Copies the text into a string, so the buffer that the system allocated can be freed right
  // after.
  const std::string expected = utf8_from_wide(local).value() + "\\com.velirastudio.velirapdf";
  ::CoTaskMemFree(local);

  const auto folders = profile_folders();
  ASSERT_TRUE(folders) << folders.error().message;
  EXPECT_EQ(folders->data, expected);
  // WebView2 keeps its caches inside its user data folder.
  EXPECT_EQ(folders->cache, expected);
  // A doubled backslash would mean the parts were joined with one separator too many.
  EXPECT_EQ(folders->data.find("\\\\"), std::string::npos) << folders->data;
}

}  // namespace
}  // namespace velira
