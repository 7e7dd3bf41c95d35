// save_pdf on Windows: the temporary sibling, MoveFileExW and its fallback,
// the system's error texts, drive-letter and extended-length paths. Runs on
// Windows and under wine.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/atomic_save.h"
#include "host/core/local_files.h"
#include "host/core/unique_handle_windows.h"
#include "host/core/wide_text_windows.h"
#include "tests/support/failure.h"
#include "tests/support/save_command.h"

namespace velira {
namespace {

namespace fs = std::filesystem;

// The tests spell paths in UTF-16 while save_streamed and AtomicSave::begin take UTF-8, so each
// path is converted on its way in. The result is taken without a check, which suits only text
// known to convert.
std::string utf8(const std::wstring& wide) { return utf8_from_wide(wide).value(); }
std::wstring wide(const std::string& text) { return wide_from_utf8(text).value(); }

// Whole files through the wide API, so long and non-ASCII names work.
std::string read_file(const std::wstring& path) {
  // All three sharing modes are given because some tests read the target while their own reader
  // handle is still open on it.
  UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A failed open comes back as text, for example "<cannot open: 2>" for a missing file, so a
  // content comparison fails with the reason in its output and a missing file can't pass for an
  // empty one.
  if (!file) return "<cannot open: " + std::to_string(::GetLastError()) + ">";
  std::string content;
  char buffer[4096];
  // ReadFile succeeds with zero bytes at the end of a file, so the loop has to stop on got == 0 as
  // well as on failure. A read error returns what was collected up to then.
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  return content;
}

// Replaces whatever the file held. The assertions leave only this helper, not the calling test.
// CREATE_ALWAYS with the normal attribute is refused on a read-only file, so tests write first and
// set the attribute afterwards.
void write_file(const std::wstring& path, const std::string& content) {
  UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file) << ::GetLastError();
  DWORD done = 0;
  // The byte count must have somewhere to go: WriteFile accepts a null pointer there only for
  // overlapped writes.
  ASSERT_TRUE(::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &done, nullptr));
}

// Wine's ntdll has an export of its own that Windows's lacks.
bool running_under_wine() {
  // ntdll is loaded in every process, and GetModuleHandleW adds no reference, so there is nothing
  // to release.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// True for folders as well as files. Any failure to read the attributes counts as absent.
bool exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Runs one whole save and gives nullopt on success or the error's message, so a test can compare
// the outcome with system_error_text directly.
std::optional<std::string> save(const std::wstring& path, const std::string& body) {
  return test::failure(save_streamed(utf8(path), test::body_reader(std::vector<unsigned char>(body.begin(), body.end()))));
}

// What the page sends: every byte but letters, digits and - _ . ! ~ * ' ( )
// percent-encoded.
std::string encode_header(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : path) {
    // Plain char is signed here: without the cast a UTF-8 byte such as 0xC3 would be negative, and
    // the shift below would index outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      encoded += c;
    } else {
      encoded += '%';
      // High half first, then low: ':' is 0x3A, so 3 and 10 pick '3' and 'A' and give "%3A".
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

// The path travels in the header, already encoded by the caller, and the body holds nothing but
// the file's bytes.
CommandRequest bytes_request(const std::string& header, const std::string& body) {
  CommandRequest request;
  request.headers["x-save-path"] = header;
  request.body_kind = CommandRequest::BodyKind::Bytes;
  request.body.assign(body.begin(), body.end());
  return request;
}

// Gives each test an empty folder of its own and removes it afterwards. The test's name and the
// process id are part of the folder's name, so test processes running side by side don't share
// one.
class WindowsSave : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = (fs::temp_directory_path() / (std::string("velira-save-") + info->name() + "-" +
                                         std::to_string(::GetCurrentProcessId())))
               .wstring();
    // A crashed run whose process id has come round again may have left this folder, and
    // CreateDirectoryW fails on one that exists.
    remove_tree(dir_);
    ASSERT_TRUE(::CreateDirectoryW(dir_.c_str(), nullptr)) << ::GetLastError();
  }
  // Runs after the test body's locals are destroyed, so handles the body held open no longer block
  // deletion.
  void TearDown() override { remove_tree(dir_); }

  // Removes a folder's files, read-only ones too, through extended-length
  // paths (the long-path test leaves folders deeper than MAX_PATH).
  static void remove_tree(const std::wstring& folder) {
    // The recursive calls pass paths that already carry the prefix, and a second one would make
    // them invalid. The prefix also switches off path normalization, so the folder must be
    // absolute and use backslashes.
    const std::wstring root = folder.starts_with(L"\\\\?\\") ? folder : L"\\\\?\\" + folder;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((root + L"\\*").c_str(), &found);
    // A folder that doesn't exist ends up here as an invalid handle and the removal below fails
    // quietly, which is the usual case when SetUp calls this.
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        // Following these two entries would recurse without end. In a do-while loop, continue
        // still evaluates the condition, so the search moves on to the next entry.
        if (name == L"." || name == L"..") continue;
        const std::wstring path = root + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          // The inner call empties and removes the subfolder before this level is removed, since
          // RemoveDirectoryW takes only empty folders.
          remove_tree(path);
        } else {
          ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          ::DeleteFileW(path.c_str());
        }
      } while (::FindNextFileW(search, &found));
      ::FindClose(search);
    }
    ::RemoveDirectoryW(root.c_str());
  }

  // Gives the plain form without the extended-length prefix, so the code under test has to cope
  // with it as a user's path.
  std::wstring path(const std::wstring& name) const { return dir_ + L"\\" + name; }

  // Absolute and without a trailing backslash; the length arithmetic in the shortened-name test
  // counts on that.
  std::wstring dir_;
};

TEST(WindowsErrorText, SystemMessageWithoutTrailingBlanksAndTheCode) {
  for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DIR_NOT_EMPTY}) {
    const std::string text = system_error_text(code);
    const std::string tail = " (os error " + std::to_string(code) + ")";
    ASSERT_TRUE(text.ends_with(tail)) << text;
    // What is left is the message alone: for code 2 the tail " (os error 2)" is cut off.
    const std::string message = text.substr(0, text.size() - tail.size());
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(message.back(), ' ') << text;
    // The system's own message for the code, in the default language.
    wchar_t buffer[512] = {};
    // Without the ignore flag, a message containing insert markers such as %1 would need arguments
    // that aren't passed.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                          static_cast<DWORD>(code), 0, buffer, 512, nullptr);
    ASSERT_GT(length, 0u);
    // Only a prefix is compared, because the raw system message still ends in the line break that
    // the checks above rule out for ours.
    EXPECT_TRUE(utf8(std::wstring(buffer, length)).starts_with(message)) << text;
  }
}

TEST(WindowsErrorText, UnknownCodeStillCarriesTheCode) {
  // 0x7ffffff0 is 2147483632 in decimal. Only the ending is checked, leaving open what stands in
  // front when the system has no message.
  EXPECT_TRUE(system_error_text(0x7ffffff0).ends_with(" (os error 2147483632)"));
}

TEST_F(WindowsSave, CreatesANewTargetAndLeavesNoTemporaryFile) {
  EXPECT_EQ(save(path(L"a.pdf"), "%PDF-1.7 new"), std::nullopt);
  EXPECT_EQ(read_file(path(L"a.pdf")), "%PDF-1.7 new");
  EXPECT_FALSE(exists(path(L"a.pdf.vl-saving")));
}

TEST_F(WindowsSave, ReplacesAnExistingTargetTwice) {
  // The old content is the longer one, so writing over it without truncation would leave a visible
  // tail after "first".
  write_file(path(L"a.pdf"), "old content, longer than the new one");
  EXPECT_EQ(save(path(L"a.pdf"), "first"), std::nullopt);
  EXPECT_EQ(read_file(path(L"a.pdf")), "first");
  // The second save needs the same temporary name again, so the first must have let go of it.
  EXPECT_EQ(save(path(L"a.pdf"), "second"), std::nullopt);
  EXPECT_EQ(read_file(path(L"a.pdf")), "second");
  EXPECT_FALSE(exists(path(L"a.pdf.vl-saving")));
}

TEST_F(WindowsSave, AnEmptyBodyMakesAnEmptyFile) {
  write_file(path(L"a.pdf"), "old");
  // A body without a single byte must still go through to the commit and replace "old".
  EXPECT_EQ(save(path(L"a.pdf"), ""), std::nullopt);
  EXPECT_TRUE(exists(path(L"a.pdf")));
  EXPECT_EQ(read_file(path(L"a.pdf")), "");
}

TEST_F(WindowsSave, AMissingFolderIsPathNotFoundAndCreatesNothing) {
  // The missing piece is a parent folder, so the system reports code 3, path not found, not code 2
  // for a missing file.
  const auto error = save(path(L"none\\a.pdf"), "x");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, system_error_text(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(error->ends_with("(os error 3)")) << *error;
  EXPECT_FALSE(exists(path(L"none")));
}

TEST_F(WindowsSave, AnEmptyPathWritesNothing) {
  EXPECT_EQ(save(L"", "x"), system_error_text(ERROR_PATH_NOT_FOUND));
}

TEST_F(WindowsSave, ALeftoverTemporaryFileIsReused) {
  // Longer than the new body on purpose: reopening the leftover without truncating it would leave
  // its tail behind "new".
  write_file(path(L"a.pdf.vl-saving"), "a longer leftover of a save that failed");
  EXPECT_EQ(save(path(L"a.pdf"), "new"), std::nullopt);
  EXPECT_EQ(read_file(path(L"a.pdf")), "new");
  EXPECT_FALSE(exists(path(L"a.pdf.vl-saving")));
}

TEST_F(WindowsSave, AReadOnlyTargetIsAccessDeniedAndStaysUnchanged) {
  write_file(path(L"a.pdf"), "kept");
  ASSERT_TRUE(::SetFileAttributesW(path(L"a.pdf").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(save(path(L"a.pdf"), "new"), system_error_text(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read_file(path(L"a.pdf")), "kept");
  EXPECT_FALSE(exists(path(L"a.pdf.vl-saving")));
}

TEST_F(WindowsSave, ATargetMadeReadOnlyDuringTheSaveFailsTheRenameAndTheTemporaryGoes) {
  write_file(path(L"a.pdf"), "kept");
  auto begun = AtomicSave::begin(utf8(path(L"a.pdf")));
  ASSERT_TRUE(begun) << begun.error().message;
  const auto saving = std::move(*begun);
  EXPECT_EQ(saving->temporary_path(), utf8(path(L"a.pdf.vl-saving")));
  EXPECT_EQ(test::failure(saving->write("new", 3)), std::nullopt);
  // Set only after begin has succeeded, so that the refusal comes from commit's rename and not
  // from an earlier look at the target.
  ASSERT_TRUE(::SetFileAttributesW(path(L"a.pdf").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(test::failure(saving->commit()), system_error_text(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read_file(path(L"a.pdf")), "kept");
  // The saving object is still alive here, so the failed commit itself must have removed the
  // temporary file, not the destructor.
  EXPECT_FALSE(exists(path(L"a.pdf.vl-saving")));
}

TEST_F(WindowsSave, ATargetHeldOpenWithoutDeleteSharingIsAccessDenied) {
  write_file(path(L"a.pdf"), "kept");
  // Sharing for reading alone blocks the replacement, which needs delete access to the target, yet
  // still lets read_file look at the content below.
  const UniqueHandle reader(::CreateFileW(path(L"a.pdf").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader) << ::GetLastError();
  EXPECT_EQ(save(path(L"a.pdf"), "new"), system_error_text(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read_file(path(L"a.pdf")), "kept");
  EXPECT_FALSE(exists(path(L"a.pdf.vl-saving")));
}

TEST_F(WindowsSave, ATargetHeldOpenWithDeleteSharingIsReplaced) {
  write_file(path(L"a.pdf"), "old");
  const UniqueHandle reader(::CreateFileW(path(L"a.pdf").c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader) << ::GetLastError();
  if (running_under_wine()) {
    // Wine 8 refuses FileRenameInfoEx (invalid parameter): the fallback
    // fails, and what the user sees is the first attempt's refusal.
    EXPECT_EQ(save(path(L"a.pdf"), "new"), system_error_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(read_file(path(L"a.pdf")), "old");
    EXPECT_FALSE(exists(path(L"a.pdf.vl-saving")));
    return;
  }
  EXPECT_EQ(save(path(L"a.pdf"), "new"), std::nullopt);
  EXPECT_EQ(read_file(path(L"a.pdf")), "new");
  EXPECT_FALSE(exists(path(L"a.pdf.vl-saving")));
  // The reader keeps the file it opened.
  char buffer[8] = {};
  DWORD got = 0;
  // This handle hasn't read anything yet, so it starts at offset 0. It refers to the opened file
  // and not to the name, which now leads to "new".
  EXPECT_TRUE(::ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "old");
}

TEST_F(WindowsSave, AFolderIsNotReplaced) {
  ASSERT_TRUE(::CreateDirectoryW(path(L"folder.pdf").c_str(), nullptr));
  EXPECT_EQ(save(path(L"folder.pdf"), "x"), system_error_text(ERROR_ACCESS_DENIED));
  // A path ending in a separator names the folder itself and must be refused the same way.
  EXPECT_EQ(save(dir_ + L"\\", "x"), system_error_text(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(exists(path(L"folder.pdf.vl-saving")));
}

TEST_F(WindowsSave, NonAsciiNames) {
  // The last character lies outside the basic plane: two UTF-16 units but four UTF-8 bytes, so the
  // conversion has to join the surrogate pair.
  const std::wstring name = L"\u00dcber \u00e9t\u00e9 \u6587\u66f8 \U0001F4C4.pdf";
  EXPECT_EQ(save(path(name), "bytes"), std::nullopt);
  EXPECT_EQ(read_file(path(name)), "bytes");
}

TEST_F(WindowsSave, PathsBeyondMaxPathUseTheExtendedLengthForm) {
  // Folders made through the extended-length form: the plain one stops at MAX_PATH.
  std::wstring folder = dir_;
  // Each round adds 61 units, so the loop ends with a length from 300 to 360, while each folder
  // name stays well below the 255-unit limit for one component.
  while (folder.size() < 300) {
    folder += L"\\" + std::wstring(60, L'd');
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << ::GetLastError();
  }
  const std::wstring target = folder + L"\\long.pdf";
  ASSERT_GT(target.size(), 260u);
  // The save gets the plain path and must extend it itself. read_file hands its path to
  // CreateFileW unchanged, so it needs the prefix spelled out.
  EXPECT_EQ(save(target, "far away"), std::nullopt);
  EXPECT_EQ(read_file(L"\\\\?\\" + target), "far away");
  // Now the target exists, so the replacing rename is exercised at this length too.
  EXPECT_EQ(save(target, "replaced"), std::nullopt);
  EXPECT_EQ(read_file(L"\\\\?\\" + target), "replaced");
  EXPECT_FALSE(exists(L"\\\\?\\" + target + L".vl-saving"));
  // Given in that form already, and with forward slashes in the plain form.
  EXPECT_EQ(save(L"\\\\?\\" + target, "verbatim"), std::nullopt);
  EXPECT_EQ(read_file(L"\\\\?\\" + target), "verbatim");
}

TEST_F(WindowsSave, ANameTooLongForTheSuffixGetsAShortenedTemporaryName) {
  const std::wstring name = std::wstring(250, L'n') + L".pdf";  // 254 units: the suffix would pass 255
  auto begun = AtomicSave::begin(utf8(path(name)));
  ASSERT_TRUE(begun) << begun.error().message;
  const auto saving = std::move(*begun);
  const std::wstring temporary = wide(saving->temporary_path());
  EXPECT_TRUE(temporary.ends_with(L".vl-saving"));
  // Taking away the folder and one separator leaves the file name. The suffix takes 10 units, so
  // at most 245 of the original 254 can remain.
  EXPECT_LE(temporary.size() - dir_.size() - 1, 255u);
  EXPECT_EQ(test::failure(saving->write("short", 5)), std::nullopt);
  EXPECT_EQ(test::failure(saving->commit()), std::nullopt);
  EXPECT_EQ(read_file(path(name)), "short");
  EXPECT_FALSE(exists(temporary));
}

TEST_F(WindowsSave, ARelativePathResolvesAgainstTheWorkingFolder) {
  wchar_t previous[MAX_PATH] = {};
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  // The working folder belongs to the whole process. It is put back before the result is checked,
  // because later tests would inherit it and Windows won't remove a folder that is still current.
  ASSERT_TRUE(::SetCurrentDirectoryW(dir_.c_str()));
  const auto error = save(L"relative.pdf", "here");
  ::SetCurrentDirectoryW(previous);
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(read_file(path(L"relative.pdf")), "here");
}

TEST_F(WindowsSave, AbandonedSaveRemovesItsTemporaryFile) {
  {
    // The inner block ends the save's lifetime without a commit, and its destruction is what has
    // to delete the temporary file.
    auto begun = AtomicSave::begin(utf8(path(L"a.pdf")));
    ASSERT_TRUE(begun) << begun.error().message;
    const auto saving = std::move(*begun);
    EXPECT_EQ(test::failure(saving->write("part", 4)), std::nullopt);
    EXPECT_TRUE(exists(path(L"a.pdf.vl-saving")));
  }
  EXPECT_FALSE(exists(path(L"a.pdf.vl-saving")));
  // Until a commit, data goes to the sibling alone, so the target's name must never have appeared.
  EXPECT_FALSE(exists(path(L"a.pdf")));
}

TEST_F(WindowsSave, CopiesTheStartOfAnotherFileThenTheBody) {
  write_file(path(L"base.pdf"), "0123456789");
  // Binary mode keeps the C runtime from translating line ends or stopping at a Ctrl-Z byte,
  // either of which would damage a PDF.
  const int source = ::_wopen(path(L"base.pdf").c_str(), _O_RDONLY | _O_BINARY);
  ASSERT_GE(source, 0);
  auto begun = AtomicSave::begin(utf8(path(L"a.pdf")));
  ASSERT_TRUE(begun) << begun.error().message;
  const auto saving = std::move(*begun);
  // Takes the first 6 of the 10 bytes, "012345"; the write that follows continues right behind
  // them. The descriptor stays the test's to close.
  EXPECT_EQ(test::failure(saving->copy_from(source, 6)), std::nullopt);
  EXPECT_EQ(test::failure(saving->write("+tail", 5)), std::nullopt);
  EXPECT_EQ(test::failure(saving->commit()), std::nullopt);
  ::_close(source);
  EXPECT_EQ(read_file(path(L"a.pdf")), "012345+tail");
}

// ------------------------------------------------------------ the command

TEST_F(WindowsSave, HeaderWithADriveLetterPathSavesThere) {
  const std::wstring target = path(L"a b.pdf");
  const std::string header = encode_header(utf8(target));
  ASSERT_NE(header.find("%3A%5C"), std::string::npos) << header;  // "C:\" as the page encodes it
  EXPECT_EQ(test::run_save_command(bytes_request(header, "%PDF")), std::nullopt);
  EXPECT_EQ(read_file(target), "%PDF");
}

TEST_F(WindowsSave, HeaderWithANonAsciiPathSavesThere) {
  const std::wstring target = path(L"r\u00e9sum\u00e9 \u6587\u66f8.pdf");
  EXPECT_EQ(test::run_save_command(bytes_request(encode_header(utf8(target)), "%PDF")), std::nullopt);
  EXPECT_EQ(read_file(target), "%PDF");
}

TEST_F(WindowsSave, HeaderNamingAMissingFolderFailsWithTheSystemText) {
  const std::string header = encode_header(utf8(path(L"missing\\a.pdf")));
  EXPECT_EQ(test::run_save_command(bytes_request(header, "%PDF")), system_error_text(ERROR_PATH_NOT_FOUND));
}

TEST(WindowsSaveHeader, DriveLetterAndUncExamples) {
  EXPECT_EQ(path_from_header("C%3A%5CDocs%5Ca%20b.pdf").value_or("(refused)"), "C:\\Docs\\a b.pdf");
  EXPECT_EQ(path_from_header("%5C%5Csrv%5Cshare%5Ca.pdf").value_or("(refused)"), "\\\\srv\\share\\a.pdf");
  // A plus sign is not a space here, and a percent sign without two hex digits after it stays as
  // it is; the next line has the case with one digit.
  EXPECT_EQ(path_from_header("C%3A%5CDocs%5Ca+b%").value_or("(refused)"), "C:\\Docs\\a+b%");
  EXPECT_EQ(path_from_header("C%3A%5CDocs%5Ca%4").value_or("(refused)"), "C:\\Docs\\a%4");
  EXPECT_EQ(path_from_header("C%3A%5C%C3%9Cber.pdf").value_or("(refused)"), "C:\\\u00dcber.pdf");
  // Raw bytes outside ASCII are refused, not decoded. The literal is split because the hex escape
  // would otherwise swallow the "be" of "ber".
  EXPECT_EQ(test::failure(path_from_header("C:\\Docs\\\xc3\x9c" "ber.pdf")), "failed to convert header to a str");
}

}  // namespace
}  // namespace velira
