// The stream WebView2 reads a local file's range through, on a file opened
// as the local-file scheme opens it.
#include "host/win/file_range_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/core/regular_file.h"
#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"

namespace velira {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder with a ten-byte file in which the digit at offset n is n, so the
// text read shows which offsets it came from.
class FileRangeStream : public testing::Test {
 protected:
  void SetUp() override { write("0123456789"); }

  void write(const std::string& bytes) const { test::write_file(file_, bytes); }
  // The open file is moved into the stream, which needs it for reads long after this function has
  // returned.
  ComPtr<IStream> range(std::uint64_t first, std::uint64_t length) const {
    OpenedFile opened = open_regular_file(file_);
    EXPECT_TRUE(opened.fd) << opened.error;
    return file_range_stream(std::move(opened.fd), first, length);
  }
  // One Read call: the bytes it gave, and its result in `result`.
  static std::string read(IStream* stream, ULONG size, HRESULT* result = nullptr) {
    // The buffer has the full size asked for and is cut to `got` afterwards, so a short read gives
    // a short string and not one padded with zero bytes.
    std::string bytes(size, '\0');
    ULONG got = 0;
    const HRESULT read_result = stream->Read(bytes.data(), size, &got);
    if (result) *result = read_result;
    bytes.resize(got);
    return bytes;
  }

  // Must stay above `file_`: members are initialised in declaration order, and `file_` takes its
  // path from this folder.
  test::ScratchFolder scratch_{"velira-stream-"};
  std::string file_ = (scratch_.path() / "digits.pdf").string();
};

TEST_F(FileRangeStream, ReadsItsRangeOnlyAsThePageTakesIt) {
  const auto stream = range(2, 5);
  // Starts as a failure, so a result that was never set cannot pass for `S_OK`.
  HRESULT result = E_FAIL;
  EXPECT_EQ(read(stream.get(), 3, &result), "234");
  EXPECT_EQ(result, S_OK);
  // The range covers `23456`, of which three bytes are gone. Asking for ten gives the last two,
  // and `S_FALSE` tells the caller that it got fewer than it asked for.
  EXPECT_EQ(read(stream.get(), 10, &result), "56");
  EXPECT_EQ(result, S_FALSE);
  EXPECT_EQ(read(stream.get(), 10, &result), "");
  EXPECT_EQ(result, S_FALSE);
}

// Positions count from the start of the range, not of the file. Position 1 is file offset 3, so
// two bytes give `34` and leave the stream at 3; one step back is position 2, which holds `4`.
TEST_F(FileRangeStream, SeeksWithinTheRangeAndTellsItsSize) {
  const auto stream = range(2, 5);
  LARGE_INTEGER move{};
  ULARGE_INTEGER at{};
  move.QuadPart = 1;
  ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 1u);
  EXPECT_EQ(read(stream.get(), 2), "34");
  move.QuadPart = -1;
  ASSERT_EQ(stream->Seek(move, STREAM_SEEK_CUR, &at), S_OK);
  EXPECT_EQ(read(stream.get(), 1), "4");
  move.QuadPart = 0;
  ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 5u);
  EXPECT_EQ(read(stream.get(), 4), "");
  // The end is position 5, so this would land at -1, before the range.
  move.QuadPart = -6;
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_END, nullptr), STG_E_INVALIDFUNCTION);
  // 7 is none of the three seek origins.
  EXPECT_EQ(stream->Seek(move, 7, nullptr), STG_E_INVALIDFUNCTION);
  STATSTG stat{};
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 5u);
  EXPECT_EQ(stream->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);
}

TEST_F(FileRangeStream, IsReadOnly) {
  const auto stream = range(0, 10);
  ULONG written = 0;
  EXPECT_EQ(stream->Write("x", 1, &written), STG_E_ACCESSDENIED);
  // The refused write has neither moved the position nor changed the bytes.
  EXPECT_EQ(read(stream.get(), 10), "0123456789");
}

// The file shrank after it was opened (another program wrote it): the
// stream ends where the bytes do, with no error.
TEST_F(FileRangeStream, EndsEarlyWhenTheFileShrank) {
  // Opened while the file still has ten bytes. After the rewrite it has four, so the range now
  // begins exactly at the end of the file.
  const auto stream = range(4, 6);
  write("0123");
  HRESULT result = E_FAIL;
  EXPECT_EQ(read(stream.get(), 6, &result), "");
  EXPECT_EQ(result, S_FALSE);
}

TEST_F(FileRangeStream, AnEmptyRangeReadsNothing) {
  // A length of zero is a real, empty range and does not mean "up to the end of the file".
  const auto stream = range(0, 0);
  HRESULT result = E_FAIL;
  EXPECT_EQ(read(stream.get(), 4, &result), "");
  EXPECT_EQ(result, S_FALSE);
}

}  // namespace
}  // namespace velira
