// Record 46: written field by field with the whole image of the object's storage, read back by its
// u32 size whatever its wrapped length field says, and every image that cannot become an object
// (cut short, not a compound file, a server that cannot load it) dropped without a message and
// without a block or a record left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/recordcodes.h"
#include "exchange/ole/drawing.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/tests/fake_object.h"
#include "exchange/stream.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

// Takes an embedded object through the record writer and the object reader by way of memory
// streams, and compares the bytes and the resulting table state. Objects come from a fake server
// with real storage; records come either from the writer or from bytes put together by hand, so a
// test can claim an image size that its data does not have. Both paths share one layout: code and
// length in 4 bytes, the placement in 34, the image size in 4, then the image from byte 42. The
// length counts what follows the header, so it is the image size plus 38. Writing and reading each
// use their own stream scope, and teardown checks that no cell or fake object is left.
class RecordTest : public SheetTest {
 protected:
  // The base teardown runs first, so the counts are taken after whatever it releases.
  void TearDown() override {
    SheetTest::TearDown();
    EXPECT_EQ(objectState.liveRecords, 0u);
    EXPECT_EQ(FakeObject::live, 0);
  }

  // The storage must be on the cell before set-up, because the tests compare its image with the
  // record. Anchor and offsets are all different from zero, so a cleared field can be told from a
  // kept one, and the offset of -2 checks the sign. No reference is released here; the tests end
  // by destroying the table's objects.
  CCONTAINERCELL* EmbedWithStorage() {
    auto* cell = new CCONTAINERCELL();
    cell->AddRef();
    EXPECT_EQ(CreateObjectStorage(nullptr, cell), 1);
    cell->placement.anchorColumn = 4;
    cell->placement.anchorRow = 9;
    cell->placement.offsetX = 33;
    cell->placement.offsetY = -2;
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    EXPECT_EQ(SetupEmbeddedObject(static_cast<IOleObject*>(new FakeObject()), &format, 0, cell), 1);
    return cell;
  }

  // What `write` puts into a new memory stream.
  template <class Write>
  static std::string Written(Write write) {
    HGLOBAL block = 0;
    StreamScope scope;
    // The block is set by the last step inside the scope. If that step is not reached it stays 0
    // and the result is an empty string.
    EXPECT_EQ(scope.Run([&] {
      scope.Open(0, 5);
      write();
      block = scope.Close();
    }), 0);
    std::string bytes;
    if (block != 0) {
      const auto* data = static_cast<const char*>(GlobalLock(block));
      bytes.assign(data, GlobalSize(block));
      GlobalUnlock(block);
      GlobalFree(block);
    }
    return bytes;
  }

  // Reads one record 46 (header included in `bytes`) from a memory stream.
  static DWORD Read(const std::string& bytes, bool styleOnly, std::int32_t* endPosition = nullptr) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    DWORD length = 0;
    StreamScope scope;
    scope.Run([&] {
      scope.Open(static_cast<std::uintptr_t>(block), 6);
      // Steps over the 4 header bytes, since the reader starts at the placement.
      SeekCurrentStream(1, 4, 0);
      ReadObjectRecord(styleOnly, &length);
      // A move by 0 from the current position returns where the reader stopped.
      if (endPosition != nullptr) *endPosition = SeekCurrentStream(1, 0, 1);
      scope.Close();
    });
    GlobalFree(block);
    return length;
  }

  // The claimed size goes into both size fields without looking at the image given. For 70000 the
  // u32 holds 70000, while the 16-bit length holds 70038 - 65536 = 4502. Fields not set here stay
  // zero.
  static std::string Record46(DWORD imageSize, const std::string& image) {
    std::string r(4 + 34 + 4, '\0');
    auto* p = reinterpret_cast<BYTE*>(r.data());
    WriteLE16(p, REC_OBJECT);
    WriteLE16(p + 2, static_cast<WORD>((imageSize + 38) & 0xFFFF));
    WriteLE16(p + 4, CF_METAFILEPICT);
    WriteLE32(p + 4 + 6, DVASPECT_CONTENT);
    WriteLE16(p + 4 + 18, 1);
    WriteLE16(p + 4 + 20, 1);
    WriteLE32(p + 38, imageSize);
    return r + image;
  }
};

TEST_F(RecordTest, TheRecordHoldsThePlacementAndTheWholeStorageImage) {
  CCONTAINERCELL* cell = EmbedWithStorage();
  HGLOBAL image = 0;
  ASSERT_EQ(GetObjectStorageBlock(&image, cell), 1);
  const std::string bytes = Written([&] { EXPECT_EQ(WriteObjectRecord(cell, true), 1); });
  // The size is taken after the write, so it is compared with the block as the write left it.
  const DWORD n = GlobalSize(image);
  ASSERT_EQ(bytes.size(), 42u + n);
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  EXPECT_EQ(ReadLE16(p), REC_OBJECT);
  EXPECT_EQ(ReadLE16(p + 2), static_cast<WORD>((n + 38) & 0xFFFF));
  BYTE placement[PLACEMENT_BYTES];
  StorePlacement(placement, cell->placement);
  EXPECT_EQ(std::memcmp(p + 4, placement, PLACEMENT_BYTES), 0);
  EXPECT_EQ(ReadLE16(p + 4 + 18), 4);
  EXPECT_EQ(static_cast<std::int16_t>(ReadLE16(p + 4 + 32)), -2);
  EXPECT_EQ(ReadLE32(p + 38), n);
  const auto* blockBytes = static_cast<const char*>(GlobalLock(image));
  EXPECT_EQ(std::memcmp(p + 42, blockBytes, n), 0);
  GlobalUnlock(image);
  EXPECT_EQ(std::memcmp(p + 42, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), 0) << "the image is a compound file";
  DestroyAllObjects();
}

TEST_F(RecordTest, AnObjectWrittenWithoutItsAnchorHasAnchorAndOffsetsZero) {
  CCONTAINERCELL* cell = EmbedWithStorage();
  const std::string bytes = Written([&] { WriteObjectRecord(cell, false); });
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data()) + 4;
  EXPECT_EQ(ReadLE16(p + 18), 0);
  EXPECT_EQ(ReadLE16(p + 20), 0);
  EXPECT_EQ(ReadLE16(p + 30), 0);
  EXPECT_EQ(ReadLE16(p + 32), 0);
  EXPECT_EQ(ReadLE32(p + 22), static_cast<DWORD>(cell->placement.width));  // the size stays
  EXPECT_EQ(cell->placement.anchorColumn, 4);  // the object itself keeps its anchor
  DestroyAllObjects();
}

TEST_F(RecordTest, NoObjectWritesNothing) {
  const std::string bytes = Written([&] { EXPECT_EQ(WriteObjectRecord(nullptr, true), 0); });
  // The size test comes first, so a code is never read from fewer than two bytes.
  EXPECT_TRUE(bytes.size() < 2 || ReadLE16(reinterpret_cast<const BYTE*>(bytes.data())) != REC_OBJECT);
}

TEST_F(RecordTest, StyleOnlyReadsThePlacementAndTheSizeAndMakesNothing) {
  const std::string record = Record46(10, std::string(10, 'x'));
  std::int32_t end = 0;
  EXPECT_EQ(Read(record, true, &end), 48u);
  EXPECT_EQ(end, 42);  // the image is passed over by the record walk, not read here
  EXPECT_EQ(CountTableObjects(), 0);
}

TEST_F(RecordTest, ARecordReadsBackAsAnObjectFromOutside) {
  CCONTAINERCELL* cell = EmbedWithStorage();
  // Copied by value, because the cell is gone before the comparison.
  const ObjectPlacement written = cell->placement;
  const std::string real = Written([&] { WriteObjectRecord(cell, true); });
  DestroyAllObjects();
  // With no fake object left, the one counted below must come from the record.
  ASSERT_EQ(FakeObject::live, 0);
  EXPECT_EQ(Read(real, false), real.size() - 4);
  ASSERT_EQ(CountTableObjects(), 1);
  auto* loaded = static_cast<CCONTAINERCELL*>(table->objects);
  EXPECT_NE(loaded->flags & OBJF_FOREIGN, 0u) << "an object from a file runs its server only when allowed";
  EXPECT_EQ(loaded->placement.anchorColumn, written.anchorColumn);
  EXPECT_EQ(loaded->placement.anchorRow, written.anchorRow);
  EXPECT_EQ(loaded->placement.offsetX, written.offsetX);
  EXPECT_EQ(loaded->placement.width, written.width);
  DestroyAllObjects();
}

TEST_F(RecordTest, ImagesThatCannotBecomeObjectsAreDroppedWithoutTrace) {
  const std::string noCompound(70000, 'z');
  struct Case {
    const char* what;
    std::string record;
    // The length expected from the reader even though the image is dropped: claimed size plus 38,
    // so 5038 for the case with 100 bytes of data.
    DWORD length;
  } cases[] = {
      // 70000 bytes: the length field wraps, the u32 size is what counts.
      {"not a compound file", Record46(70000, noCompound), 70038},
      // The size runs past the end of the stream.
      {"cut short", Record46(5000, std::string(100, 'y')), 5038},
      {"empty", Record46(0, ""), 38},
  };
  for (const Case& c : cases) {
    // Read frees its own input block before it returns, so an equal count afterwards means the
    // reader kept none.
    const int blocks = GetGlobalBlockCount();
    const std::size_t boxes = GetMessageBoxRecords().size();
    EXPECT_EQ(Read(c.record, false), c.length) << c.what;
    EXPECT_EQ(CountTableObjects(), 0) << c.what;
    EXPECT_EQ(objectState.liveRecords, 0u) << c.what;
    EXPECT_EQ(GetGlobalBlockCount(), blocks) << c.what;
    EXPECT_EQ(GetMessageBoxRecords().size(), boxes) << c.what;
  }
}

}  // namespace
