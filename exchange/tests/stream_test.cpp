// Streams: memory blocks that grow to exactly what was written, reads and seeks at the edges,
// failures with and without a recovery point (the stream closed, no longer current, the caller's
// block kept), disk files through their buffer, compound files that python3-olefile reads and
// that libgsf wrote, and the "SHEET" stream of a storage.
#include "exchange/stream.h"

#include <gsf/gsf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/recordcodes.h"
#include "core/subheap.h"
#include "exchange/records.h"
#include "module/testreset.h"
#include "platform/tests/test_folder.h"
#include "platform/windows.h"

namespace {

// Fixture of the stream tests. Drive C is mapped onto a temporary folder, so a name such as
// C:\BIG.DAT given to OpenStream and folder.Read("BIG.DAT") reach the same file. Tests provoke
// failures with the countdowns and look for them in two forms: the string id that Guarded returns
// when a Catch is registered, and the plain failure value when none is.
class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleForTests();
    SetQuietMode(1);
    SetDriveRoot('C', folder.path.c_str());
  }
  // A test that ends early at an ASSERT can leave a countdown armed, so all three are cleared
  // before the module is reset.
  void TearDown() override {
    SetFileWriteFailureCountdown(0);
    SetFileReadFailureCountdown(0);
    SetGlobalFailureCountdown(0);
    ResetModuleForTests();
  }
  // Copies GlobalSize bytes, so a comparison with the result checks the size of the block and its
  // zero padding as well as what was written.
  static std::string Bytes(HGLOBAL block) {
    const auto* p = static_cast<const char*>(GlobalLock(block));
    std::string s(p, GlobalSize(block));
    GlobalUnlock(block);
    return s;
  }
  // The block has no closing NUL, so a reading stream sees exactly the length of the string:
  // "0123456789" gives 10 bytes. The test frees it.
  static HGLOBAL Block(const std::string& bytes) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
    if (!bytes.empty()) std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
  }
  // Runs the body under a stream Catch; the string id of a failure, 0 without one.
  template <class Body>
  static int Guarded(Body body) {
    // The bodies call OpenStream themselves and not scope.Open, so on the normal path closing is
    // left to the test; the scope supplies the Catch buffer that a failure Throws to.
    StreamScope scope;
    return scope.Run(body);
  }
  TestFolder folder;
};

TEST_F(StreamTest, NewMemoryBlocksHoldExactlyWhatWasWrittenAndAtLeastSixteenBytes) {
  // 5 bytes stay below the starting size and keep 11 zero bytes behind them; 20 is past 16 and
  // must be cut to exactly 20 at close; 100000 makes the block grow many times. Writing in steps
  // of 7 leaves a shorter last write, for 20 bytes 7, 7 and 6.
  for (const auto& [count, size] : std::vector<std::pair<DWORD, DWORD>>{{5, 16}, {20, 20}, {100000, 100000}}) {
    StreamObject* stream = OpenStream(0, STREAM_WRITE | STREAM_MEMORY);
    ASSERT_NE(stream, nullptr);
    const std::string data(count, 'x');
    for (DWORD at = 0; at < count; at += 7) EXPECT_EQ(WRITESTREAM(stream, data.data() + at, std::min<DWORD>(7, count - at)), std::min<DWORD>(7, count - at));
    GlobalLock(stream->handle);  // locked twice: closing unlocks it completely
    const HGLOBAL block = CloseStream(stream);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    const std::string bytes = Bytes(block);
    EXPECT_EQ(bytes.size(), size);
    EXPECT_EQ(bytes, data + std::string(size - count, '\0'));
    GlobalFree(block);
  }
}

TEST_F(StreamTest, ReadsAndSeeksAtTheEdgesOfAMemoryStream) {
  const HGLOBAL block = Block("0123456789");
  StreamObject* stream = OpenStream(block, STREAM_READ | STREAM_MEMORY);
  ASSERT_NE(stream, nullptr);
  char buffer[10];
  EXPECT_EQ(SEEKSTREAM(stream, -4, 2), 6);
  EXPECT_EQ(StreamLength(stream), 10u);
  EXPECT_EQ(SEEKSTREAM(stream, 0, 1), 6);  // StreamLength leaves the position
  // Ten bytes are asked for at position 6 of 10, so four arrive; the next read starts at the end
  // and gives 0 without being a failure.
  EXPECT_EQ(READSTREAM(stream, buffer, 10), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(READSTREAM(stream, buffer, 10), 0u);
  streams.currentInputStream = stream;
  EXPECT_EQ(Guarded([&] { SEEKSTREAM(stream, 11, 0); }), IDS_SEEK_ERROR);  // past the end of a reading stream
  // The global was set before Guarded made its scope, so this also checks that the end of the
  // scope does not put the closed stream back.
  EXPECT_EQ(streams.currentInputStream, nullptr);  // closed and no longer current
  EXPECT_EQ(ReadInputWord(), 0);
  EXPECT_NE(GlobalSize(block), 0u);  // the caller's block stays the caller's
  GlobalFree(block);
  // No stream for a reading memory stream without a block, and no message.
  SetQuietMode(0);
  // Quiet mode is off for the next two opens and the records start empty, so a message box shown
  // by either would be found below.
  ResetMessageBoxRecords();
  EXPECT_EQ(OpenStream(0, STREAM_READ | STREAM_MEMORY), nullptr);
  const HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  EXPECT_EQ(OpenStream(empty, STREAM_READ | STREAM_MEMORY), nullptr);
  GlobalFree(empty);
  EXPECT_TRUE(GetMessageBoxRecords().empty());
  SetQuietMode(1);
  // A writing stream may be sought past its end: the gap is zero bytes.
  StreamObject* writing = OpenStream(0, STREAM_WRITE | STREAM_MEMORY);
  EXPECT_EQ(Guarded([&] { SEEKSTREAM(writing, 30, 0); }), 0);
  WRITESTREAM(writing, "ab", 2);
  const HGLOBAL written = CloseStream(writing);
  // The two bytes land at 30 and 31, so the block is cut to 32 bytes, past the 16 it started with.
  EXPECT_EQ(Bytes(written), std::string(30, '\0') + "ab");
  GlobalFree(written);
  StreamObject* negative = OpenStream(0, STREAM_WRITE | STREAM_MEMORY);
  // Counted after the open, so the number includes the block the new stream allocated; that is why
  // one less is expected after the failure.
  const int blocks = GetGlobalBlockCount();
  EXPECT_EQ(Guarded([&] { SEEKSTREAM(negative, -1, 0); }), IDS_SEEK_ERROR);
  EXPECT_EQ(GetGlobalBlockCount(), blocks - 1);  // the stream's own block is freed
}

// A failed write with no recovery point registered closes the stream; it is no longer current,
// nothing writes into it again and the writer reports the failure.
TEST_F(StreamTest, AFailedWriteWithoutRecoveryPointLeavesNoStreamBehind) {
  StreamObject* stream = OpenStream(reinterpret_cast<std::uintptr_t>("C:\\OUT.TBL"), STREAM_WRITE);
  ASSERT_NE(stream, nullptr);
  streams.currentOutputStream = stream;
  SetFileWriteFailureCountdown(1);
  // Ten bytes more than the disk buffer holds, so data has to go out to the file during this write
  // and the armed failure is met here, not at close.
  const std::string big(DISK_BUFFER_SIZE + 10, 'x');
  // No Guarded here: without a Catch buffer the failure comes back as 0 bytes, and the calls that
  // follow find no current stream.
  EXPECT_EQ(WriteOutputBlock(big.data(), static_cast<DWORD>(big.size())), 0u);
  EXPECT_EQ(streams.currentOutputStream, nullptr);
  EXPECT_EQ(GetOpenFileCount(), 0);
  EXPECT_EQ(WriteOutputWord(7), 0u);
  WriteRecord(REC_EOF, nullptr, 0);
  EXPECT_EQ(SeekCurrentStream(0, 0, 1), -1);
}

TEST_F(StreamTest, ACallersBlockSurvivesAFailedGrowth) {
  const HGLOBAL block = Block("given");
  StreamObject* stream = OpenStream(block, STREAM_WRITE | STREAM_MEMORY);
  ASSERT_NE(stream, nullptr);
  streams.currentOutputStream = stream;
  // Armed only after the open, so that the allocation that fails is the one for growing 5 bytes to
  // hold 100.
  SetGlobalFailureCountdown(1);
  const std::string more(100, 'y');
  EXPECT_EQ(Guarded([&] { WriteOutputBlock(more.data(), 100); }), IDS_NOT_ENOUGH_MEMORY);
  // Compares the size too: the block must still be 5 bytes long, not partly grown.
  EXPECT_EQ(Bytes(block), "given");
  EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
  GlobalFree(block);
}

TEST_F(StreamTest, DiskFilesThroughTheirBufferWithPatchesAndAReadError) {
  std::string data;
  // The pattern repeats every 26 bytes and 65536 leaves 16 over when divided by 26, so data taken
  // from the wrong buffer load shows up as different letters.
  for (int i = 0; i < 200000; ++i) data += static_cast<char>('a' + i % 26);
  ASSERT_EQ(Guarded([&] {
    StreamObject* stream = OpenStream(reinterpret_cast<std::uintptr_t>("C:\\BIG.DAT"), STREAM_WRITE);
    // Writes of 1000 do not divide the buffer evenly: the one at 65000 straddles its end at 65536.
    for (std::size_t at = 0; at < data.size(); at += 1000) WRITESTREAM(stream, data.data() + at, 1000);
    // The position must count bytes that are still in the buffer and not yet in the file.
    EXPECT_EQ(SEEKSTREAM(stream, 0, 1), 200000);
    // Seeking back sends the buffered bytes out first; PATCH then replaces bytes 5 to 9 and the
    // end stays at 200000, where END is appended.
    SEEKSTREAM(stream, 5, 0);
    WRITESTREAM(stream, "PATCH", 5);
    SEEKSTREAM(stream, 0, 2);
    WRITESTREAM(stream, "END", 3);
    CloseStream(stream);
  }), 0);
  data.replace(5, 5, "PATCH");
  data += "END";
  EXPECT_EQ(folder.Read("BIG.DAT"), data);
  StreamObject* reading = nullptr;
  ASSERT_EQ(Guarded([&] {
    reading = OpenStream(reinterpret_cast<std::uintptr_t>("C:\\BIG.DAT"), STREAM_READ);
    std::vector<char> buffer(70000);
    // The offsets jump forwards and back around the buffer size: 65530 is 6 bytes before the first
    // boundary, 131080 is 8 past the second. With 200003 bytes in the file, 190000 reads short
    // with 10003 and 131080 with 68923.
    for (const std::int32_t at : {190000, 3, 65530, 131080, 0}) {
      EXPECT_EQ(SEEKSTREAM(reading, at, 0), at);
      const DWORD n = READSTREAM(reading, buffer.data(), 70000);
      EXPECT_EQ(n, std::min<DWORD>(70000, static_cast<DWORD>(data.size()) - static_cast<DWORD>(at)));
      EXPECT_EQ(std::string(buffer.data(), n), data.substr(static_cast<std::size_t>(at), n)) << at;
    }
    EXPECT_EQ(StreamLength(reading), data.size());
    SEEKSTREAM(reading, 0, 0);
    // Armed after the seek, so the read itself fails; its 10 bytes have to come from the file
    // again for that.
    SetFileReadFailureCountdown(1);
    READSTREAM(reading, buffer.data(), 10);
  }), IDS_READ_ERROR);
  // The Throw left the body without a CloseStream, so the failing read must have closed the file.
  EXPECT_EQ(GetOpenFileCount(), 0);
}

// Callers test only whether the result is empty; without the module the outside check is skipped
// and the test goes on.
std::string Python() { return std::system("python3 -c 'import olefile' 2>/dev/null") == 0 ? "python3" : ""; }

TEST_F(StreamTest, CompoundFilesOnDiskAreReadByOlefileAndReadWhatLibgsfWrote) {
  std::string data;
  // 9000 bytes are above the 4096-byte limit under which the compound file format keeps a stream
  // in its mini stream, so this one takes ordinary sectors. The 11 bytes of the "SHEET" test fall
  // on the other side.
  for (int i = 0; i < 9000; ++i) data += static_cast<char>(i * 7 % 251);
  ASSERT_EQ(Guarded([&] {
    StreamObject* stream = OpenStream(reinterpret_cast<std::uintptr_t>("C:\\BOOK.TB1"), STREAM_WRITE | STREAM_COMPOUND | STREAM_DISKFILE);
    WRITESTREAM(stream, data.data(), static_cast<DWORD>(data.size()));
    SEEKSTREAM(stream, 2, 0);
    WRITESTREAM(stream, "\xAB", 1);
    // The file is written only here, so the close stays inside the guarded body, where a failed
    // commit would give its id.
    CloseStream(stream);
  }), 0);
  data[2] = '\xAB';
  if (Python().empty()) {
    std::printf("python3-olefile is not installed: the compound file is not checked by it\n");
  } else {
    const std::string script = folder.Write("read.py",
        "import olefile, sys\n"
        "ole = olefile.OleFileIO(sys.argv[1])\n"
        "open(sys.argv[2], 'wb').write(ole.openstream('BOOK').read())\n");
    const std::string command = "python3 " + script + " " + folder.File("BOOK.TB1") + " " + folder.File("book.out");
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(folder.Read("book.out"), data);
  }
  // libgsf's own writer makes a compound file (stream "BOOK" and a sibling); we read it from disk
  // and from memory.
  GError* error = nullptr;
  GsfOutput* sink = gsf_output_stdio_new(folder.File("GSF.TB1").c_str(), &error);
  ASSERT_NE(sink, nullptr);
  GsfOutfile* ole = gsf_outfile_msole_new(sink);
  // "Other" comes first, so the reader has to find "BOOK" by its name and not by its place.
  for (const char* name : {"Other", "BOOK"}) {
    GsfOutput* child = gsf_outfile_new_child(ole, name, FALSE);
    gsf_output_write(child, data.size(), reinterpret_cast<const guint8*>(data.data()));
    gsf_output_close(child);
    g_object_unref(child);
  }
  // Closing the container writes its directory, so it follows the closing of the children and
  // comes before the file is read.
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  g_object_unref(sink);
  std::string read(data.size(), '\0');
  ASSERT_EQ(Guarded([&] {
    StreamObject* stream = OpenStream(reinterpret_cast<std::uintptr_t>("C:\\GSF.TB1"), STREAM_READ | STREAM_COMPOUND | STREAM_DISKFILE);
    // Five bytes more than the stream holds are asked for; the count must stop at 9000.
    EXPECT_EQ(READSTREAM(stream, read.data(), static_cast<DWORD>(read.size() + 5)), data.size());
    EXPECT_EQ(CloseStream(stream), 0);
  }), 0);
  EXPECT_EQ(read, data);
  const HGLOBAL image = Block(folder.Read("GSF.TB1"));
  ASSERT_EQ(Guarded([&] {
    StreamObject* stream = OpenStream(image, STREAM_READ | STREAM_MEMORY | STREAM_COMPOUND);
    // Cleared so that the result of the disk read cannot pass for this one.
    read.assign(data.size(), '\0');
    EXPECT_EQ(READSTREAM(stream, read.data(), static_cast<DWORD>(read.size())), data.size());
    EXPECT_EQ(CloseStream(stream), image);
  }), 0);
  EXPECT_EQ(read, data);
  GlobalFree(image);
  // A file that is no compound file is the read error; a missing one too.
  folder.Write("PLAIN.TB1", "no compound file");
  EXPECT_EQ(Guarded([&] { OpenStream(reinterpret_cast<std::uintptr_t>("C:\\PLAIN.TB1"), STREAM_READ | STREAM_COMPOUND | STREAM_DISKFILE); }),
            IDS_READ_ERROR);
  EXPECT_EQ(Guarded([&] { OpenStream(reinterpret_cast<std::uintptr_t>("C:\\NONE.TB1"), STREAM_READ | STREAM_COMPOUND | STREAM_DISKFILE); }),
            IDS_READ_ERROR);
}

TEST_F(StreamTest, TheSheetStreamOfAStorageFailsQuietly) {
  GsfOutput* memory = gsf_output_memory_new();
  GsfOutfile* storage = gsf_outfile_msole_new(memory);
  ASSERT_EQ(Guarded([&] {
    StreamObject* stream = OpenStream(reinterpret_cast<std::uintptr_t>(storage), STREAM_WRITE | STREAM_STORAGE);
    ASSERT_NE(stream, nullptr);
    WRITESTREAM(stream, "sheet bytes", 11);
    CloseStream(stream);
  }), 0);
  // CloseStream has put the bytes into the storage but leaves the storage to its owner; the image
  // in memory is complete only after this close.
  gsf_output_close(GSF_OUTPUT(storage));
  const auto size = static_cast<std::size_t>(gsf_output_size(memory));
  // FALSE means the input borrows the bytes of the memory output, which therefore must be released
  // after it.
  GsfInput* input = gsf_input_memory_new(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory)), static_cast<gsf_off_t>(size), FALSE);
  GsfInfile* infile = gsf_infile_msole_new(input, nullptr);
  ASSERT_NE(infile, nullptr);
  char buffer[20] = {};
  StreamObject* stream = OpenStream(reinterpret_cast<std::uintptr_t>(infile), STREAM_READ | STREAM_STORAGE);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(READSTREAM(stream, buffer, 20), 11u);
  EXPECT_STREQ(buffer, "sheet bytes");
  // The failure has closed the stream, so no CloseStream follows; the storage is still the test's
  // to release.
  EXPECT_EQ(SEEKSTREAM(stream, 40, 0), -1);  // no message, no Throw: the failure value
  g_object_unref(infile);
  g_object_unref(input);
  g_object_unref(storage);
  g_object_unref(memory);
  GsfOutput* empty = gsf_output_memory_new();
  // A storage closed without any child: there is no "SHEET" to find, so the open must give null.
  GsfOutfile* none = gsf_outfile_msole_new(empty);
  gsf_output_close(GSF_OUTPUT(none));
  GsfInput* emptyInput = gsf_input_memory_new(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(empty)), gsf_output_size(empty), FALSE);
  GsfInfile* emptyStorage = gsf_infile_msole_new(emptyInput, nullptr);
  EXPECT_EQ(OpenStream(reinterpret_cast<std::uintptr_t>(emptyStorage), STREAM_READ | STREAM_STORAGE), nullptr);
  g_object_unref(emptyStorage);
  g_object_unref(emptyInput);
  g_object_unref(none);
  g_object_unref(empty);
}

}  // namespace
