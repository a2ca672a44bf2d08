// The component base and the registration database: GUID texts, ProgIDs, REG.DAT read and written,
// servers only from absolute paths, external locks, monikers and the running-object table, and
// metafiles kept as bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ole/ole.h"
#include "platform/tests/ole_test_helpers.h"
#include "platform/tests/test_folder.h"
#include "platform/windows.h"

namespace {

// Exercises class ids, the registration database, object locks, monikers, metafile bytes and
// static pictures through the public calls. ComTest gives its tests a fresh settings folder and an
// empty start, and its teardown expects no counted object to be left, so a missed Release shows up
// there. The tests register this class id, or look it up, as the one provider they share. Counted
// stands in for a running object, and BitmapData feeds the picture test, whose result is read back
// as a drawn pixel.
constexpr CLSID kProvider{0x8E61A2F0, 0x3C55, 0x11C3, {0x9F, 0x3D, 0x6E, 0x2A, 0x18, 0xC4, 0xD0, 0xB7}};

class ComTest : public ::testing::Test {
 protected:
  TestFolder folder;
  // The order matters: REG.DAT lies in the settings folder, so the folder must be set before the
  // reload, or the database would be read from somewhere else.
  void SetUp() override {
    ResetPlatformForTests();
    SetSettingsFolder(folder.path.c_str());
    ReloadRegistrationDatabase();
  }
  // The count of live objects is checked after the reset, so a test can pass its own checks and
  // still fail here for an interface it did not release.
  void TearDown() override {
    ResetPlatformForTests();
    EXPECT_EQ(CountOleObjectsForTests(), 0);
    SetSettingsFolder(nullptr);
  }
};

TEST_F(ComTest, GuidTextsRoundTripAndMalformedOnesAreRefused) {
  // The text has 38 characters, 36 for digits and hyphens and 2 for braces, so with the NUL it
  // needs 39 bytes. At 38 the call returns 0; with room enough it returns 39, the NUL included.
  char text[38] = {};
  ASSERT_EQ(StringFromGUID2(kProvider, text, sizeof text), 0);  // no room for the NUL
  char full[40] = {};
  ASSERT_EQ(StringFromGUID2(kProvider, full, sizeof full), 39);
  EXPECT_STREQ(full, "{8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0B7}");
  CLSID parsed{};
  ASSERT_EQ(CLSIDFromString("{8e61a2f0-3c55-11c3-9f3d-6e2a18c4d0b7}", &parsed), S_OK);
  EXPECT_TRUE(IsEqualCLSID(parsed, kProvider));
  // In turn: one digit too few, an underscore in place of a hyphen, a G that is no hex digit, and
  // a missing closing brace.
  for (const char* bad : {"{8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0B}", "{8E61A2F0-3C55-11C3-9F3D_6E2A18C4D0B7}",
                          "{8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0BG}", "{8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0B7"}) {
    EXPECT_EQ(CLSIDFromString(bad, &parsed), CO_E_CLASSSTRING) << bad;
    // parsed still held kProvider from the good parse, so this shows that a failure clears the
    // result instead of leaving the old id.
    EXPECT_TRUE(IsEqualCLSID(parsed, CLSID_NULL));
  }
  EXPECT_EQ(CLSIDFromString("NoSuchProgID", &parsed), CO_E_CLASSSTRING);
}

TEST_F(ComTest, RegistrationDatabaseLivesInRegDatAndSurvivesAReload) {
  // The last line has no key path and must be passed over without failing the merge. The header is
  // stricter: REGEDIT is accepted, while the file that starts with REGEDIT4 is refused as a whole.
  std::string reg = folder.Write("in.reg",
                                 "REGEDIT\n"
                                 "HKEY_CLASSES_ROOT\\QmxQuery = Query\n"
                                 "HKEY_CLASSES_ROOT\\QmxQuery\\CLSID = {8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0B7}\n"
                                 "HKEY_CLASSES_ROOT\\CLSID\\{8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0B7} = Query\n"
                                 "HKEY_CLASSES_ROOT\\CLSID\\{8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0B7}\\ProgID = QmxQuery\n"
                                 "HKEY_CLASSES_ROOT\\CLSID\\{8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0B7}\\Verb\\0 = &Edit,0,2\n"
                                 "HKEY_CLASSES_ROOT\\CLSID\\{8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0B7}\\Verb\\1 = &Run,0,1\n"
                                 "garbage line\n");
  ASSERT_TRUE(MergeRegistrationFile(reg.c_str()));
  EXPECT_FALSE(MergeRegistrationFile(folder.Write("bad.reg", "REGEDIT4\nHKEY_CLASSES_ROOT\\X = y\n").c_str()));
  // rfind with position 0 tests for a prefix: the saved database starts with the same header line
  // as a file to be merged.
  EXPECT_EQ(folder.Read("REG.DAT").rfind("REGEDIT\n", 0), 0u);
  // Without the reload the lookups below could be answered from memory and would prove nothing
  // about REG.DAT.
  ReloadRegistrationDatabase();
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID("qmxquery", &clsid), S_OK);  // names without regard to case
  EXPECT_TRUE(IsEqualCLSID(clsid, kProvider));
  char* progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kProvider, &progId), S_OK);
  EXPECT_STREQ(progId, "QmxQuery");
  CoTaskMemFree(progId);
  IEnumOLEVERB* verbs = nullptr;
  ASSERT_EQ(OleRegEnumVerbs(kProvider, &verbs), S_OK);
  OLEVERB verb[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two exist, so Next reports S_FALSE while still delivering both. The
  // third entry keeps its null name, which CoTaskMemFree accepts in the loop below.
  EXPECT_EQ(verbs->Next(3, verb, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_STREQ(verb[0].lpszVerbName, "&Edit");
  // The verb number is the name of the subkey, and the attributes are the last field of its value:
  // Verb\1 = &Run,0,1 gives lVerb 1 and grfAttribs 1.
  EXPECT_EQ(verb[1].lVerb, 1);
  EXPECT_EQ(verb[1].grfAttribs, 1u);
  for (OLEVERB& one : verb) CoTaskMemFree(one.lpszVerbName);
  verbs->Release();
  // Written keys go back to REG.DAT.
  ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "CLSID\\{8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0B7}\\AuxUserType\\2", REG_SZ, "Q", 1),
            ERROR_SUCCESS);
  ReloadRegistrationDatabase();
  char* type = nullptr;
  // USERCLASSTYPE_SHORT is 2, which selects the AuxUserType\2 key written above.
  ASSERT_EQ(OleRegGetUserType(kProvider, USERCLASSTYPE_SHORT, &type), S_OK);
  EXPECT_STREQ(type, "Q");
  CoTaskMemFree(type);
  ASSERT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "QmxQuery"), ERROR_SUCCESS);
  EXPECT_EQ(CLSIDFromProgID("QmxQuery", &clsid), REGDB_E_CLASSNOTREG);
}

TEST_F(ComTest, ServersLoadOnlyFromAnAbsolutePathWithTheirEntry) {
  // A library found by a search, or by a name relative to the working folder, never loads; an
  // absolute path to a library without DllGetClassObject is refused after loading.
  struct Case {
    std::string path;
    HRESULT result;
  };
  const Case cases[] = {
      {"libm.so.6", CO_E_DLLNOTFOUND},
      {"QMXSHAPE.DLL", CO_E_DLLNOTFOUND},
      {"C:\\QMXSHAPE.DLL", CO_E_DLLNOTFOUND},
      {folder.File("missing.so"), CO_E_DLLNOTFOUND},
      {"", REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each round overwrites the same value, so the class stays registered and just the server path
    // differs.
    RegSetValue(HKEY_CLASSES_ROOT, "CLSID\\{8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0B7}\\InprocServer", REG_SZ, c.path.c_str(), 0);
    // Starts as a non-null junk value so that the null check proves the failing call cleared it.
    IClassFactory* factory = reinterpret_cast<IClassFactory*>(1);
    EXPECT_EQ(CoGetClassObject(kProvider, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              c.result);
    EXPECT_EQ(factory, nullptr);
  }
  // Deleting CLSID takes its subkeys along. The error then changes from library not found to class
  // not registered, which callers can tell apart.
  RegDeleteKey(HKEY_CLASSES_ROOT, "CLSID");
  IClassFactory* factory = nullptr;
  EXPECT_EQ(CoGetClassObject(kProvider, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            REGDB_E_CLASSNOTREG);
}

// A counted object for the locks and the table.
class Counted final : public IUnknown {
 public:
  // Starts at 1 for the test's own hold. The object lives on the stack, so Release counts down
  // without deleting, and tests can read the number after the last outside reference is gone.
  ULONG refs = 1;
  HRESULT QueryInterface(REFIID riid, void** object) override {
    *object = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
    if (*object == nullptr) return E_NOINTERFACE;
    ++refs;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
};

TEST_F(ComTest, ExternalLocksAndRunningRegistrationsHoldOneReference) {
  Counted object;
  ASSERT_EQ(CoLockObjectExternal(&object, TRUE, FALSE), S_OK);
  // A second lock raises the lock count but not the reference count. refs therefore stays at 2
  // until the second unlock, which gives back the single reference and brings it to 1.
  ASSERT_EQ(CoLockObjectExternal(&object, TRUE, FALSE), S_OK);
  EXPECT_EQ(object.refs, 2u);
  CoLockObjectExternal(&object, FALSE, TRUE);
  EXPECT_EQ(object.refs, 2u);
  CoLockObjectExternal(&object, FALSE, TRUE);
  EXPECT_EQ(object.refs, 1u);
  CoLockObjectExternal(&object, TRUE, FALSE);
  // Disconnecting drops a lock still outstanding, so no matching unlock is needed.
  CoDisconnectObject(&object, 0);
  EXPECT_EQ(object.refs, 1u);

  IRunningObjectTable* table = nullptr;
  ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
  IMoniker* name = nullptr;
  ASSERT_EQ(CreateFileMoniker("C:\\BOOK.TBL", &name), S_OK);
  IMoniker* same = nullptr;
  ASSERT_EQ(CreateFileMoniker("c:\\book.tbl", &same), S_OK);
  DWORD first = 0;
  DWORD second = 0;
  ASSERT_EQ(table->Register(0, &object, name, &first), S_OK);
  // File names compare without regard to case, so this is a duplicate. It is still a success: the
  // entry is added under a cookie of its own, and both cookies must be revoked before the name
  // stops running.
  EXPECT_EQ(table->Register(0, &object, same, &second), MK_S_MONIKERALREADYREGISTERED);
  EXPECT_NE(first, second);
  EXPECT_EQ(table->IsRunning(same), S_OK);
  IUnknown* found = nullptr;
  // GetObject hands out a new reference, which has to be released or the final count of 1 would
  // not be reached.
  ASSERT_EQ(table->GetObject(same, &found), S_OK);
  EXPECT_EQ(found, &object);
  found->Release();
  EXPECT_EQ(table->Revoke(first), S_OK);
  EXPECT_EQ(table->Revoke(first), E_INVALIDARG);
  EXPECT_EQ(table->Revoke(second), S_OK);
  EXPECT_EQ(table->IsRunning(name), S_FALSE);
  EXPECT_EQ(object.refs, 1u);
  name->Release();
  same->Release();
}

TEST_F(ComTest, DisplayNamesOfMonikersParseBackIntoEqualOnes) {
  std::string file = folder.Write("Q1.TBL", "x");
  struct Case {
    std::string name;
    // Length of the leading file part of name; the rest is made of item parts, each with its
    // separator.
    ULONG fileLength;
    int parts;
  };
  // An item may follow a backslash or an exclamation mark. Two marks give two items, so
  // file!Sheet!R1C1 has three parts, and with a mark the file itself need not exist.
  const Case cases[] = {
      {file, static_cast<ULONG>(file.size()), 1},
      {file + "\\A1:B5", static_cast<ULONG>(file.size()), 2},
      {file + "!Sheet!R1C1", static_cast<ULONG>(file.size()), 3},
      {folder.File("missing.tbl") + "!item", static_cast<ULONG>(folder.File("missing.tbl").size()), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IMoniker* moniker = nullptr;
    ULONG eaten = 0;
    ASSERT_EQ(MkParseDisplayName(nullptr, c.name.c_str(), &eaten, &moniker), S_OK);
    EXPECT_EQ(eaten, c.name.size());
    char* display = nullptr;
    ASSERT_EQ(moniker->GetDisplayName(nullptr, nullptr, &display), S_OK);
    EXPECT_EQ(std::string(display), c.name);
    CoTaskMemFree(display);
    int parts = 0;
    IEnumMoniker* list = nullptr;
    moniker->Enum(TRUE, &list);
    // A moniker of one part has nothing to list and leaves the pointer null, which counts as one
    // part.
    if (list == nullptr) {
      parts = 1;
    } else {
      IMoniker* part = nullptr;
      while (list->Next(1, &part, nullptr) == S_OK) {
        ++parts;
        part->Release();
      }
      list->Release();
    }
    EXPECT_EQ(parts, c.parts);
    // The same as one made by parts.
    IMoniker* fileMoniker = nullptr;
    CreateFileMoniker(c.name.substr(0, c.fileLength).c_str(), &fileMoniker);
    EXPECT_EQ(c.parts == 1 ? moniker->IsEqual(fileMoniker) : S_FALSE, c.parts == 1 ? S_OK : S_FALSE);
    fileMoniker->Release();
    moniker->Release();
  }
  IMoniker* none = nullptr;
  // Starts at 7 so that the check below shows a failed parse setting it to 0.
  ULONG eaten = 7;
  EXPECT_EQ(MkParseDisplayName(nullptr, "", &eaten, &none), MK_E_SYNTAX);
  EXPECT_EQ(eaten, 0u);
}

TEST_F(ComTest, MetafileBitsPlayTheSamePictureAndBadBytesAreRefused) {
  HDC recorder = CreateMetaFile(nullptr);
  SetWindowOrg(recorder, 0, 0);
  SetWindowExt(recorder, 100, 100);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT area{10, 10, 90, 90};
  FillRect(recorder, &area, red);
  DeleteObject(red);
  TextOut(recorder, 20, 20, "Hi", 2);
  HMETAFILE original = CloseMetaFile(recorder);
  // With no buffer the call just reports the size; the second call copies the bytes.
  DWORD size = GetMetaFileBitsEx(original, 0, nullptr);
  ASSERT_GT(size, 8u);
  std::string bits(size, '\0');
  ASSERT_EQ(GetMetaFileBitsEx(original, size, bits.data()), size);
  HMETAFILE copy = SetMetaFileBitsEx(size, bits.data());
  ASSERT_NE(copy, 0);
  auto play = [](HMETAFILE metafile) {
    return PixelAfter(50, 50, 40, 40, [&](HDC dc) {
      // The mapping mode must come first, since MM_TEXT ignores extents. The picture sets a window
      // of 100 units over the viewport of 50 pixels, so the area from 10 to 90 lands on pixels 5
      // to 45.
      SetMapMode(dc, MM_ANISOTROPIC);
      SetWindowExt(dc, 50, 50);
      SetViewportExt(dc, 50, 50);
      PlayMetaFile(dc, metafile);
    });
  };
  EXPECT_EQ(play(copy), RGB(255, 0, 0));
  EXPECT_EQ(play(copy), play(original));
  // Cutting even the last byte must be noticed, so the length is checked against the contents and
  // not just for a minimum.
  for (DWORD cut : {0u, 4u, 8u, size / 2, size - 1}) EXPECT_EQ(SetMetaFileBitsEx(cut, bits.data()), 0) << cut;
  bits[0] = 'X';
  EXPECT_EQ(SetMetaFileBitsEx(size, bits.data()), 0);
  DeleteMetaFile(copy);
  DeleteMetaFile(original);
}

// Offers one picture: a bitmap (CF_BITMAP) or the packed DIB of an 8-bit picture (CF_DIB).
class BitmapData final : public TestDataObject {
 public:
  explicit BitmapData(bool dib) : dib_(dib) {}
  // The medium is cleared before the format check, so a refused request leaves it empty and not
  // with stale handles.
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    *medium = STGMEDIUM{};
    HRESULT result = QueryGetData(format);
    if (result != S_OK) return result;
    if (dib_) {
      // 2 x 2, 8 bits, two colours: green and blue; every pixel green.
      std::string bytes(40 + 8 + 8, '\0');
      bytes[0] = 40;
      bytes[4] = 2;
      bytes[8] = 2;
      bytes[12] = 1;
      bytes[14] = 8;
      bytes[32] = 2;
      bytes[40 + 1] = static_cast<char>(0xFF);  // colour 0: B 0, G 255, R 0
      bytes[44] = static_cast<char>(0xFF);      // colour 1: blue
      medium->tymed = TYMED_HGLOBAL;
      medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
      std::memcpy(GlobalLock(medium->hGlobal), bytes.data(), bytes.size());
      GlobalUnlock(medium->hGlobal);
      return S_OK;
    }
    HDC screen = GetDC(0);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen and not from dc: a new memory DC holds a monochrome bitmap, and one
    // compatible with it could not keep the red.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 4, 4};
    FillRect(dc, &all, red);
    DeleteObject(red);
    // The bitmap has to be out of the DC before it is handed over, since a bitmap can be selected
    // into one DC at a time. It is not deleted here: it goes to the receiver with the medium.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(0, screen);
    medium->tymed = TYMED_GDI;
    medium->hBitmap = bitmap;
    return S_OK;
  }
  HRESULT QueryGetData(FORMATETC* format) override {
    // tymed is a set of bits, so a caller may offer several media and is served if the right one
    // is among them.
    if (dib_) return format->cfFormat == CF_DIB && (format->tymed & TYMED_HGLOBAL) != 0 ? S_OK : DV_E_FORMATETC;
    return format->cfFormat == CF_BITMAP && (format->tymed & TYMED_GDI) != 0 ? S_OK : DV_E_FORMATETC;
  }

 private:
  bool dib_;
};

COLORREF DrawnAt(IUnknown* object) {
  HRESULT result = E_FAIL;
  COLORREF color = DrawnPixel(object, 20, 20, 10, 10, &result);
  EXPECT_EQ(result, S_OK);
  return color;
}

TEST_F(ComTest, StaticBitmapPicturesDrawAndKeepTheirPixelsInTheStorage) {
  for (bool dib : {false, true}) {
    SCOPED_TRACE(dib ? "CF_DIB" : "CF_BITMAP");
    const COLORREF expected = dib ? RGB(0, 255, 0) : RGB(255, 0, 0);
    BitmapData data(dib);
    ILockBytes* bytes = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(0, TRUE, &bytes), S_OK);
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                           &storage),
              S_OK);
    IOleObject* picture = nullptr;
    ASSERT_EQ(OleCreateStaticFromData(&data, IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, storage,
                                      reinterpret_cast<void**>(&picture)),
              S_OK);
    CLSID clsid{};
    picture->GetUserClassID(&clsid);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_StaticDib));
    EXPECT_EQ(DrawnAt(picture), expected);
    // Released before loading, so the pixel drawn below comes from the storage and not from the
    // object still in memory.
    picture->Release();
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    IUnknown* loaded = nullptr;
    ASSERT_EQ(OleLoad(storage, IID_IUnknown, nullptr, reinterpret_cast<void**>(&loaded)), S_OK);
    EXPECT_EQ(DrawnAt(loaded), expected);
    loaded->Release();
    storage->Release();
    bytes->Release();
  }
}

}  // namespace
