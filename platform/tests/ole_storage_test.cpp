// Structured storage: compound files over global memory and disk, transactions, copies, class ids,
// temporaries, and what an independent reader (python3-olefile) makes of the files written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "platform/ole/ole.h"
#include "platform/tests/olefile_peer.h"
#include "platform/tests/test_folder.h"

namespace {

// Tests compound files by writing them through the storage interfaces, then opening them again
// over global memory, on disk or in another program. WriteStream and ReadStream carry most of the
// contents, and the teardown expects no live object, so references must be balanced on the normal
// path of a test. Most storages here are either transacted, where changes wait for Commit, or
// direct, where they are written as they are made. The tests differ in that mode, in who owns the
// memory block and in what has to be refused.
constexpr CLSID kShapeClass{0x1234ABCD, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}};
// STGM_CREATE allows an existing element to be replaced, which lets WriteStream write the same
// name twice.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// Opens what exists, for changes that reach the medium at Commit.
constexpr DWORD kTransacted = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

class StorageTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(CountOleObjectsForTests(), 0); }
};

// Returns nothing because ASSERT_EQ needs a void function. A failed assertion leaves just this
// helper, and the calling test goes on.
void WriteStream(IStorage* storage, const char* name, const std::string& text) {
  IStream* stream = nullptr;
  ASSERT_EQ(storage->CreateStream(name, kCreate, 0, 0, &stream), S_OK);
  ULONG written = 0;
  ASSERT_EQ(stream->Write(text.data(), static_cast<ULONG>(text.size()), &written), S_OK);
  EXPECT_EQ(written, text.size());
  stream->Release();
}

// The stream's bytes, or "<missing>".
std::string ReadStream(IStorage* storage, const char* name) {
  IStream* stream = nullptr;
  if (storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) != S_OK) return "<missing>";
  // Reads at most 100000 bytes in one call and then shrinks to what arrived, so longer streams
  // would come back cut.
  std::string text(100000, '\0');
  ULONG read = 0;
  stream->Read(text.data(), static_cast<ULONG>(text.size()), &read);
  stream->Release();
  text.resize(read);
  return text;
}

TEST_F(StorageTest, ImageOverGlobalMemoryReadsBackWithClassesAndSubStorages) {
  ILockBytes* bytes = nullptr;
  // FALSE keeps the block in the test's hands: it outlives the byte array and is freed at the end,
  // after the last Release.
  ASSERT_EQ(CreateILockBytesOnHGlobal(0, FALSE, &bytes), S_OK);
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_TRANSACTED | kCreate, 0, &root), S_OK);
  ASSERT_EQ(WriteClassStg(root, kShapeClass), S_OK);
  WriteStream(root, "CONTENTS", "circle");
  IStorage* inner = nullptr;
  ASSERT_EQ(root->CreateStorage("Inner", kCreate, 0, 0, &inner), S_OK);
  // The length is given because the data starts with a NUL, which would otherwise end the string
  // at once.
  WriteStream(inner, "\1Ole", std::string("\0\1\2", 3));
  inner->Release();
  // The root is transacted, so without this Commit the release below would drop the streams and
  // the class id.
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root->Release();

  HGLOBAL block = 0;
  ASSERT_EQ(GetHGlobalFromILockBytes(bytes, &block), S_OK);
  // 512 bytes is the size of the file header, the least a written image can have. The two bytes
  // checked below are the first and last of its 8-byte signature.
  ASSERT_GE(GlobalSize(block), 512u);
  auto* head = static_cast<BYTE*>(GlobalLock(block));
  EXPECT_EQ(head[0], 0xD0);
  EXPECT_EQ(head[7], 0xE1);
  GlobalUnlock(block);
  EXPECT_EQ(StgIsStorageILockBytes(bytes), S_OK);

  ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, nullptr, kTransacted, nullptr, 0, &root), S_OK);
  CLSID clsid{};
  EXPECT_EQ(ReadClassStg(root, &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kShapeClass));
  EXPECT_EQ(ReadStream(root, "contents"), "circle");  // names without regard to case
  ASSERT_EQ(root->OpenStorage("INNER", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &inner), S_OK);
  EXPECT_EQ(ReadStream(inner, "\1Ole"), std::string("\0\1\2", 3));
  inner->Release();
  root->Release();
  bytes->Release();
  GlobalFree(block);
}

TEST_F(StorageTest, TransactedChangesReachTheMediumOnlyOnCommitAndRevertDropsThem) {
  ILockBytes* bytes = nullptr;
  ASSERT_EQ(CreateILockBytesOnHGlobal(0, TRUE, &bytes), S_OK);
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_TRANSACTED | kCreate, 0, &root), S_OK);
  WriteStream(root, "A", "first");
  // Sets the state that the later Revert and the second opening must come back to: stream A alone,
  // holding first.
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);

  // A transacted child: its change reaches the root at its Commit, the medium at the root's.
  IStorage* child = nullptr;
  ASSERT_EQ(root->CreateStorage("Child", STGM_TRANSACTED | kCreate, 0, 0, &child), S_OK);
  WriteStream(child, "B", "inside");
  IStorage* seen = nullptr;
  ASSERT_EQ(root->OpenStorage("Child", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &seen), S_OK);
  // A second opening of Child sees what the root holds, and the first opening has not yet
  // committed its stream there.
  EXPECT_EQ(ReadStream(seen, "B"), "<missing>");
  seen->Release();
  ASSERT_EQ(child->Commit(STGC_DEFAULT), S_OK);
  child->Release();

  IStorage* other = nullptr;
  ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, nullptr, kTransacted, nullptr, 0, &other), S_OK);
  EXPECT_EQ(ReadStream(other, "A"), "first");
  // The child has committed to the root, but the root has not committed to the medium, so another
  // opening finds A and no Child.
  EXPECT_EQ(other->OpenStorage("Child", nullptr, STGM_READ, nullptr, 0, &seen), STG_E_FILENOTFOUND);
  other->Release();

  WriteStream(root, "A", "second");
  // Drops both the rewritten A and the child, although the child's own Commit had succeeded: that
  // one reached no further than the root.
  ASSERT_EQ(root->Revert(), S_OK);
  EXPECT_EQ(ReadStream(root, "A"), "first");
  EXPECT_EQ(root->OpenStorage("Child", nullptr, STGM_READ, nullptr, 0, &seen), STG_E_FILENOTFOUND);
  root->Release();  // uncommitted: nothing written
  ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, nullptr, kTransacted, nullptr, 0, &other), S_OK);
  EXPECT_EQ(ReadStream(other, "A"), "first");
  other->Release();
  bytes->Release();
}

TEST_F(StorageTest, CommitOnlyIfCurrentFailsAfterAnotherOpeningCommitted) {
  ILockBytes* bytes = nullptr;
  ASSERT_EQ(CreateILockBytesOnHGlobal(0, TRUE, &bytes), S_OK);
  IStorage* first = nullptr;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_TRANSACTED | kCreate, 0, &first), S_OK);
  IStorage* second = nullptr;
  ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, nullptr, kTransacted, nullptr, 0, &second), S_OK);
  WriteStream(second, "X", "theirs");
  // Passes because nothing was committed since this opening. From here on the state that first
  // started from is out of date.
  ASSERT_EQ(second->Commit(STGC_ONLYIFCURRENT), S_OK);
  WriteStream(first, "X", "mine");
  // The refusal keeps first usable: a plain Commit then overwrites the other's change, and after
  // that first is the latest again, so the last check for being current passes.
  EXPECT_EQ(first->Commit(STGC_ONLYIFCURRENT), STG_E_NOTCURRENT);
  EXPECT_EQ(first->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(first->Commit(STGC_ONLYIFCURRENT), S_OK);
  first->Release();
  second->Release();
  bytes->Release();
}

TEST_F(StorageTest, CopyToCarriesClassAndLeavesOutExclusions) {
  struct Case {
    const char* name;
    // Kinds of element to leave out of the copy; the names below leave out single elements.
    std::vector<IID> iids;
    std::vector<std::string> names;
    bool streamCopied;
    bool storageCopied;
  };
  // In the last case S leaves out the stream of that name but not Sub, so an excluded name must
  // match in full.
  const Case cases[] = {
      {"everything", {}, {}, true, true},
      {"no storages", {IID_IStorage}, {}, true, false},
      {"no streams", {IID_IStream}, {}, false, true},
      {"by name", {}, {"S"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IStorage* source = nullptr;
    ASSERT_EQ(StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | kCreate, 0, &source), S_OK);
    WriteClassStg(source, kShapeClass);
    WriteStream(source, "S", "text");
    IStorage* inner = nullptr;
    ASSERT_EQ(source->CreateStorage("Sub", kCreate, 0, 0, &inner), S_OK);
    WriteStream(inner, "Deep", "deeper");
    inner->Release();
    IStorage* target = nullptr;
    ASSERT_EQ(StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | kCreate, 0, &target), S_OK);
    std::vector<char*> names;
    // The array borrows the characters of c.names, which must live until CopyTo returns. The null
    // added after the loop marks its end; with no exclusions a null pointer is passed instead of
    // an empty list.
    for (const std::string& name : c.names) names.push_back(const_cast<char*>(name.c_str()));
    names.push_back(nullptr);
    ASSERT_EQ(source->CopyTo(static_cast<DWORD>(c.iids.size()), c.iids.data(), c.names.empty() ? nullptr : names.data(),
                             target),
              S_OK);
    CLSID clsid{};
    ReadClassStg(target, &clsid);
    // The class id is expected in every case, whatever was excluded.
    EXPECT_TRUE(IsEqualCLSID(clsid, kShapeClass));
    EXPECT_EQ(ReadStream(target, "S") == "text", c.streamCopied);
    bool storageThere = target->OpenStorage("Sub", nullptr, STGM_READ, nullptr, 0, &inner) == S_OK;
    EXPECT_EQ(storageThere, c.storageCopied);
    if (storageThere) {
      EXPECT_EQ(ReadStream(inner, "Deep"), "deeper");
      inner->Release();
    }
    target->Release();
    source->Release();
  }
}

TEST_F(StorageTest, TemporaryIsMadeByExclusiveCreateAndRemovedOnRelease) {
  TestFolder folder;
  const char* saved = std::getenv("TMPDIR");
  // Kept as a copy, because setenv may invalidate what getenv returned. Whether the variable was
  // set at all is remembered by the pointer, so the end can restore it or unset it.
  std::string savedText = saved != nullptr ? saved : "";
  // With the temporaries sent to an empty folder, counting its entries shows exactly the files
  // made here.
  setenv("TMPDIR", folder.path.c_str(), 1);
  IStorage* first = nullptr;
  IStorage* second = nullptr;
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | kCreate | STGM_TRANSACTED, 0, &first), S_OK);
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | kCreate, 0, &second), S_OK);
  STATSTG stat{};
  ASSERT_EQ(first->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  // Copied before the name is freed, since it is needed after the storage is gone to check that
  // the file went with it.
  std::string path = stat.pwcsName;
  CoTaskMemFree(stat.pwcsName);
  EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(folder.path));
  EXPECT_TRUE(std::filesystem::exists(path));
  // Two files mean that the second creation picked a new name and did not reuse the first.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 2);
  first->Release();
  second->Release();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path));
  if (saved != nullptr) setenv("TMPDIR", savedText.c_str(), 1); else unsetenv("TMPDIR");
}

TEST_F(StorageTest, NamedFileNeedsCreateToReplaceAndOpensAgain) {
  TestFolder folder;
  std::string name = folder.File("doc.stg");
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
  WriteStream(root, "One", "1");
  root->Release();  // direct: written as it goes
  // Without STGM_CREATE an existing file is not replaced. The same flags worked above because no
  // file was there yet.
  EXPECT_EQ(StgCreateDocfile(name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(StgIsStorageFile(name.c_str()), S_OK);
  ASSERT_EQ(StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root), S_OK);
  EXPECT_EQ(ReadStream(root, "One"), "1");
  IStream* stream = nullptr;
  // The mode of the storage decides: it was opened for reading, so asking for a writable stream is
  // refused.
  EXPECT_EQ(root->CreateStream("Two", kCreate, 0, 0, &stream), STG_E_ACCESSDENIED);
  root->Release();
}

TEST_F(StorageTest, BadImagesAndNamesAreRefused) {
  // Besides an image without bytes: text shorter than a header, 600 bytes that are long enough but
  // carry no signature, and a right signature followed by 504 bytes of 0xFF, which makes a full
  // 512-byte header with senseless fields.
  const std::vector<std::string> images = {"", "not a compound file", std::string(600, '\0'),
                                           std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\xFF')};
  for (const std::string& image : images) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(image.size()));
    if (!image.empty()) {
      std::memcpy(GlobalLock(block), image.data(), image.size());
      GlobalUnlock(block);
    }
    ILockBytes* bytes = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(block, TRUE, &bytes), S_OK);
    // Junk on purpose, so the null check shows that a refused image clears the result.
    IStorage* root = reinterpret_cast<IStorage*>(1);
    EXPECT_EQ(StgOpenStorageOnILockBytes(bytes, nullptr, kTransacted, nullptr, 0, &root), STG_E_INVALIDHEADER);
    EXPECT_EQ(root, nullptr);
    bytes->Release();
  }
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | kCreate, 0, &root), S_OK);
  IStream* stream = nullptr;
  // The last name has 26 + 6 = 32 characters, one more than allowed; the 31 characters used below
  // are accepted. Separators are refused because an element name is not a path.
  for (const char* name : {"", "a/b", "a\\b", "abcdefghijklmnopqrstuvwxyz012345"})
    EXPECT_EQ(root->CreateStream(name, kCreate, 0, 0, &stream), STG_E_INVALIDNAME) << name;
  EXPECT_EQ(root->CreateStream("abcdefghijklmnopqrstuvwxyz01234", kCreate, 0, 0, &stream), S_OK);
  stream->Release();
  EXPECT_EQ(root->CreateStream("abcdefghijklmnopqrstuvwxyz01234", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream),
            STG_E_FILEALREADYEXISTS);
  root->Release();
}

TEST_F(StorageTest, FailedLockBytesCreationLeavesTheBlockToTheCaller) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
  // Counted after the allocation, so an unchanged number means the failed call neither freed the
  // block nor left one of its own.
  int blocks = GetGlobalBlockCount();
  SetLockBytesFailureCountdownForTests(1);
  ILockBytes* bytes = reinterpret_cast<ILockBytes*>(1);
  EXPECT_EQ(CreateILockBytesOnHGlobal(block, TRUE, &bytes), E_OUTOFMEMORY);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(GetGlobalBlockCount(), blocks);
  // A result of 0 means the block was freed, so it was still valid. TRUE hands the block over just
  // when the creation succeeds; otherwise the caller has to free it.
  EXPECT_EQ(GlobalFree(block), 0);
}

TEST_F(StorageTest, UserTypeAndFormatRoundTripInCompObj) {
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | kCreate, 0, &root), S_OK);
  UINT registered = RegisterClipboardFormat("Shape Native");
  // Covers no format, a predefined number and a format registered by name. The rounds share one
  // storage, so a later write must fully replace the earlier one.
  for (CLIPFORMAT format : {static_cast<CLIPFORMAT>(0), static_cast<CLIPFORMAT>(3), static_cast<CLIPFORMAT>(registered)}) {
    ASSERT_EQ(WriteFmtUserTypeStg(root, format, "Captioned Shape"), S_OK);
    // Starts at 99 so that reading back 0 in the first round is a real result and not the initial
    // value.
    CLIPFORMAT read = 99;
    char* type = nullptr;
    ASSERT_EQ(ReadFmtUserTypeStg(root, &read, &type), S_OK);
    EXPECT_EQ(read, format);
    EXPECT_STREQ(type, "Captioned Shape");
    CoTaskMemFree(type);
  }
  root->Release();
}

TEST_F(StorageTest, OlefileReadsWhatIsWritten) {
  std::string python = PythonWithOlefile();
  if (python.empty()) GTEST_SKIP() << "python3-olefile is not installed";
  TestFolder folder;
  std::string name = folder.File("peer.stg");
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(name.c_str(), STGM_TRANSACTED | kCreate, 0, &root), S_OK);
  WriteClassStg(root, kShapeClass);
  WriteStream(root, "CONTENTS", std::string(5000, 'x'));  // past the small-block limit
  IStorage* inner = nullptr;
  ASSERT_EQ(root->CreateStorage("Item1", kCreate, 0, 0, &inner), S_OK);
  // Three bytes stay in the small blocks, so together with the 5000 above both ways of storing a
  // stream are read by the other program.
  WriteStream(inner, "Small", "abc");
  inner->Release();
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  // The file must be committed and closed before the script opens it, since this opening is
  // exclusive.
  root->Release();
  std::string script = folder.Write("peer.py",
                                    "import olefile, sys\n"
                                    "f = olefile.OleFileIO(sys.argv[1])\n"
                                    "print(f.root.clsid)\n"
                                    "print(len(f.openstream('CONTENTS').read()))\n"
                                    "print(f.openstream('Item1/Small').read().decode())\n"
                                    "print(sorted('/'.join(e) for e in f.listdir(streams=True, storages=True)))\n");
  std::string out = folder.File("out.txt");
  std::string command = python + " " + script + " " + name + " > " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The class id is compared as text, which would show swapped bytes in its first three fields.
  // The listing is sorted so that the order of entries in the directory does not matter.
  EXPECT_EQ(folder.Read("out.txt"),
            "1234ABCD-1111-2222-3344-5566778899AA\n5000\nabc\n['CONTENTS', 'Item1', 'Item1/Small']\n");
}

}  // namespace
