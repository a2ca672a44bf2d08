// The OLE user-interface library: the Paste Special, Insert Object and Links dialogs played by the
// scripted user, and the helpers for sizes, descriptors and monikers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ole/ole.h"
#include "platform/suite/oleui.h"
#include "platform/tests/ole_test_helpers.h"
#include "platform/tests/test_folder.h"
#include "platform/windows.h"

namespace {

constexpr CLSID kShape{0x11111111, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kChart{0x22222222, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};

// Offers a metafile picture and an object descriptor of a "Captioned Shape".
class PictureData final : public TestDataObject {
 public:
  // Gives the descriptor alone. The picture that QueryGetData announces is refused here, so a
  // dialog can list it but not fetch it.
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    *medium = STGMEDIUM{};
    if (format->cfFormat != RegisterClipboardFormat("Object Descriptor")) return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    // A fresh block is made for each call, and the medium was zeroed before, so it names no other
    // owner and the receiver has to free the block. The size is in hundredths of a millimetre:
    // 5080 x 2540 is 2 x 1 inches.
    medium->hGlobal = OleStdGetObjectDescriptorData(kShape, DVASPECT_CONTENT, SIZEL{5080, 2540}, POINTL{0, 0}, 0,
                                                    "Captioned Shape", "PARTS.SHP");
    return S_OK;
  }
  HRESULT QueryGetData(FORMATETC* format) override {
    // The medium is tested as a bit because a caller may name several at once; TYMED_MFPICT among
    // them is enough.
    if (format->cfFormat == CF_METAFILEPICT && (format->tymed & TYMED_MFPICT) != 0) return S_OK;
    if (format->cfFormat == RegisterClipboardFormat("Object Descriptor")) return S_OK;
    return DV_E_FORMATETC;
  }
};

class OleUiTest : public ::testing::Test {
 protected:
  TestFolder folder;
  // The settings folder is set before the registration database is reloaded, so that the tests
  // start from their own empty folder and not from entries loaded earlier.
  void SetUp() override {
    ResetPlatformForTests();
    SetSettingsFolder(folder.path.c_str());
    ReloadRegistrationDatabase();
    OleUIInitialize(0);
  }
  // Undoes SetUp while `folder` still exists: the member is destroyed only after TearDown, so the
  // settings must stop pointing at it here.
  void TearDown() override {
    OleUIUninitialize();
    ResetPlatformForTests();
    SetSettingsFolder(nullptr);
  }
};

// Of the three entries PictureData offers only the metafile at index 1. The chosen index therefore
// has to be 1, its place in the caller's array, although it is the first and only row in the list
// box.
TEST_F(OleUiTest, PasteSpecialListsWhatTheDataOffersAndGivesTheChosenEntry) {
  PictureData data;
  OLEUIPASTEENTRY entries[] = {
      {{static_cast<CLIPFORMAT>(RegisterClipboardFormat("Embedded Object")), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE},
       "%s", "Embeds %s", OLEUIPASTE_PASTE | OLEUIPASTE_ENABLEICON, 0},
      {{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT}, "Picture", "A picture of %s", OLEUIPASTE_PASTEONLY, 0},
      {{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI}, "Bitmap", "A bitmap", OLEUIPASTE_PASTEONLY, 0},
  };
  // PictureData does not offer this format, which is why the link button ends up disabled.
  UINT linkTypes[] = {RegisterClipboardFormat("Link Source")};
  struct Case {
    const char* name;
    int button;
    UINT answer;
    int index;
  };
  // The same record is filled anew for both endings; Cancel must leave no choice behind, hence the
  // index -1.
  for (const Case& c : {Case{"ok", IDOK, OLEUI_OK, 1}, Case{"cancel", IDCANCEL, OLEUI_CANCEL, -1}}) {
    SCOPED_TRACE(c.name);
    OLEUIPASTESPECIAL record{};
    record.cbStruct = 54;
    record.dwFlags = PSF_SELECTPASTE | PSF_DISABLEDISPLAYASICON;
    record.lpszCaption = "Paste Special";
    record.lpSrcDataObj = &data;
    record.arrPasteEntries = entries;
    record.cPasteEntries = 3;
    record.arrLinkTypes = linkTypes;
    record.cLinkTypes = 1;
    std::string shown;
    // Queued before the button press, so it looks at the dialog while it is still open. `shown` is
    // written through the context pointer and must outlive the dialog call.
    ScriptCall(
        [](void* context) {
          HWND box = FindWindow(nullptr, "Paste Special");
          char text[128] = {};
          GetDlgItemText(box, 201, text, sizeof text);
          *static_cast<std::string*>(context) = text;
          EXPECT_EQ(SendDlgItemMessage(box, 204, LB_GETCOUNT, 0, 0), 1);  // only the picture is offered
          EXPECT_FALSE(IsWindowEnabled(GetDlgItem(box, 203)));            // nothing to link to
        },
        &shown);
    ScriptPressButton("Paste Special", c.button);
    EXPECT_EQ(OleUIPasteSpecial(&record), c.answer);
    // The name comes from the descriptor's type string, not from its source string PARTS.SHP.
    EXPECT_EQ(shown, "Source: Captioned Shape");
    EXPECT_EQ(record.nSelectedIndex, c.index);
    EXPECT_FALSE(record.fLink);
    EXPECT_EQ(record.hMetaPict, 0);
  }
  // A null record is refused before a dialog opens, so nothing is scripted for it.
  EXPECT_EQ(OleUIPasteSpecial(nullptr), OLEUI_ERR_STRUCTURENULL);
}

TEST_F(OleUiTest, InsertObjectOffersInsertableClassesButTheExcludedAndTakesAFile) {
  // Of the three classes the Chart is insertable but excluded by the caller, and the third lacks
  // the Insertable key, which leaves one to list. The first key is kShape in text form: its eight
  // final bytes 1 to 8 are written 0102-030405060708.
  std::string reg = folder.Write("classes.reg",
                                 "REGEDIT\n"
                                 "HKEY_CLASSES_ROOT\\CLSID\\{11111111-0001-0002-0102-030405060708} = Captioned Shape\n"
                                 "HKEY_CLASSES_ROOT\\CLSID\\{11111111-0001-0002-0102-030405060708}\\Insertable\n"
                                 "HKEY_CLASSES_ROOT\\CLSID\\{22222222-0001-0002-0102-030405060708} = Chart\n"
                                 "HKEY_CLASSES_ROOT\\CLSID\\{22222222-0001-0002-0102-030405060708}\\Insertable\n"
                                 "HKEY_CLASSES_ROOT\\CLSID\\{33333333-0001-0002-0102-030405060708} = Not insertable\n");
  ASSERT_TRUE(MergeRegistrationFile(reg.c_str()));
  CLSID excluded[] = {kChart};
  char file[256] = "";
  OLEUIINSERTOBJECT record{};
  record.cbStruct = 100;
  record.dwFlags = IOF_SELECTCREATENEW | IOF_DISABLEDISPLAYASICON;
  // The caller owns this buffer. The dialog starts from the name in it, which the second run uses.
  record.lpszFile = file;
  record.cchFile = sizeof file;
  record.cClsidExclude = 1;
  record.lpClsidExclude = excluded;
  // -1 is no possible count of rows, so a callback that did not run would show.
  int listed = -1;
  ScriptCall([](void* context) {
    *static_cast<int*>(context) = static_cast<int>(SendDlgItemMessage(FindWindow(nullptr, "Insert Object"), 303, LB_GETCOUNT, 0, 0));
  }, &listed);
  ScriptPressButton("Insert Object", IDOK);
  ASSERT_EQ(OleUIInsertObject(&record), OLEUI_OK);
  EXPECT_EQ(listed, 1);
  EXPECT_NE(record.dwFlags & IOF_SELECTCREATENEW, 0u);
  EXPECT_TRUE(IsEqualCLSID(record.clsid, kShape));

  std::strcpy(file, "C:\\PARTS.SHP");
  // The flags carry answers as well as requests, so they are set afresh before the record is used
  // again.
  record.dwFlags = IOF_SELECTCREATEFROMFILE | IOF_DISABLEDISPLAYASICON;
  ScriptPressButton("Insert Object", 305);  // Link
  ScriptPressButton("Insert Object", IDOK);
  ASSERT_EQ(OleUIInsertObject(&record), OLEUI_OK);
  // The mask keeps the three flags in question: create from file must be on, create new off, and
  // the link box checked by the scripted press.
  EXPECT_EQ(record.dwFlags & (IOF_SELECTCREATENEW | IOF_SELECTCREATEFROMFILE | IOF_CHECKLINK),
            IOF_SELECTCREATEFROMFILE | IOF_CHECKLINK);
  EXPECT_STREQ(file, "C:\\PARTS.SHP");
}

// A container with links 1 and 2 that writes down the calls which act on them, so that a test can
// compare their order. It lives on the test's stack: Release only counts and does not delete.
class Links final : public IOleUILinkContainer {
 public:
  std::vector<OLEUILINK> links{1, 2};
  std::vector<std::string> calls;
  ULONG refs = 1;
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  // Walks the links: 0 asks for the first, and 0 comes back at the end. With links 1 and 2 the
  // steps are 0 to 1, 1 to 2, 2 to 0. An unknown link or an empty list also gives 0.
  OLEUILINK GetNextLink(OLEUILINK link) override {
    for (std::size_t i = 0; i < links.size(); ++i)
      if (link == 0 || links[i] == link) return link == 0 ? links[0] : (i + 1 < links.size() ? links[i + 1] : 0);
    return 0;
  }
  HRESULT SetLinkUpdateOptions(OLEUILINK link, DWORD options) override {
    calls.push_back("options " + std::to_string(link) + " " + std::to_string(options));
    return S_OK;
  }
  // Reports automatic updating whatever was set before, so pressing Manual is a change for the
  // dialog to pass on.
  HRESULT GetLinkUpdateOptions(OLEUILINK, DWORD* options) override {
    *options = OLEUPDATE_ALWAYS;
    return S_OK;
  }
  HRESULT SetLinkSource(OLEUILINK, char*, ULONG, ULONG*, BOOL) override { return S_OK; }
  HRESULT GetLinkSource(OLEUILINK link, char** name, ULONG* length, char** full, char** shortType, BOOL* available,
                        BOOL*) override {
    // The name is the file and the item, such as C:\PARTS.SHP!1. The length given back, 12, covers
    // only the file part C:\PARTS.SHP. The copy comes from CoTaskMemAlloc, with one byte more for
    // the closing zero, because the caller frees it with CoTaskMemFree.
    std::string text = "C:\\PARTS.SHP!" + std::to_string(link);
    *name = static_cast<char*>(CoTaskMemAlloc(static_cast<ULONG>(text.size() + 1)));
    std::strcpy(*name, text.c_str());
    *length = 12;
    *full = nullptr;
    *shortType = nullptr;
    *available = TRUE;
    return S_OK;
  }
  HRESULT OpenLinkSource(OLEUILINK link) override {
    calls.push_back("open " + std::to_string(link));
    return S_OK;
  }
  HRESULT UpdateLink(OLEUILINK link, BOOL, BOOL) override {
    calls.push_back("update " + std::to_string(link));
    return S_OK;
  }
  HRESULT CancelLink(OLEUILINK link) override {
    calls.push_back("cancel " + std::to_string(link));
    // The link must leave the list, or the dialog would find it again on its next walk. After this
    // GetNextLink gives 0 for the broken link, so a walk has to fetch the successor before it
    // cancels.
    links.erase(std::remove(links.begin(), links.end(), link), links.end());
    return S_OK;
  }
};

// The steps play on link 1, selected when the dialog opens. Break Link comes last because it
// removes the link that the other two act on.
TEST_F(OleUiTest, LinksDialogActsOnTheSelectedLinkThroughTheContainer) {
  Links container;
  OLEUIEDITLINKS record{};
  record.cbStruct = 34;
  record.lpOleUILinkContainer = &container;
  ScriptPressButton("Links", 402);  // Update Now
  ScriptPressButton("Links", 407);  // Manual
  ScriptPressButton("Links", 405);  // Break Link
  int left = -1;
  ScriptCall([](void* context) {
    *static_cast<int*>(context) = static_cast<int>(SendDlgItemMessage(FindWindow(nullptr, "Links"), 401, LB_GETCOUNT, 0, 0));
  }, &left);
  ScriptPressButton("Links", IDCANCEL);
  // The dialog is closed with the Cancel id but still answers OK: the changes went to the
  // container as the buttons were pressed, so there is nothing to take back.
  EXPECT_EQ(OleUIEditLinks(&record), OLEUI_OK);
  // The 3 is OLEUPDATE_ONCALL, the manual setting.
  EXPECT_EQ(container.calls, (std::vector<std::string>{"update 1", "options 1 3", "cancel 1"}));
  EXPECT_EQ(left, 1);
  // Back at the starting count, so the dialog released what references it took.
  EXPECT_EQ(container.refs, 1u);
}

TEST_F(OleUiTest, SizesDescriptorsAndMonikerPrefixes) {
  HDC screen = GetDC(0);
  int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(0, screen);
  // 2540 hundredths of a millimetre are one inch, so the result is the screen's dots per inch. The
  // 0 stands for the screen's device context.
  EXPECT_EQ(XformWidthInHimetricToPixels(0, 2540), dpi);
  EXPECT_EQ(XformWidthInPixelsToHimetric(0, dpi), 2540);
  SIZEL pixels{};
  // A negative height must keep its sign: at 96 dots per inch 5080 x -2540 becomes 192 x -96.
  SIZEL himetric{5080, -2540};
  XformSizeInHimetricToPixels(0, &himetric, &pixels);
  EXPECT_EQ(pixels.cx, 2 * dpi);
  EXPECT_EQ(pixels.cy, -dpi);

  HGLOBAL block = OleStdGetObjectDescriptorData(kShape, DVASPECT_ICON, SIZEL{100, 200}, POINTL{3, 4}, 8, "Full", "Source");
  ASSERT_NE(block, 0);
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
  CLSID clsid{};
  // The fields are read at the byte offsets of the OLE descriptor layout: class at 4, aspect at
  // 20, size at 24, point at 32, status at 40, and the type name's offset at 44. Copying the bytes
  // needs no alignment.
  std::memcpy(&clsid, bytes + 4, 16);
  EXPECT_TRUE(IsEqualCLSID(clsid, kShape));
  LONG cx = 0;
  LONG cy = 0;
  std::memcpy(&cx, bytes + 24, 4);
  std::memcpy(&cy, bytes + 28, 4);
  EXPECT_EQ(cx, 100);
  EXPECT_EQ(cy, 200);
  DWORD nameAt = 0;
  std::memcpy(&nameAt, bytes + 44, 4);
  // The field holds a distance in bytes from the start of the block, not a pointer, so the block
  // may move between locks.
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + nameAt), "Full");
  GlobalUnlock(block);
  GlobalFree(block);

  FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM};
  // One shared medium bit is enough; TYMED_MFPICT shares none with the two set above.
  EXPECT_EQ(OleStdQueryFormatMedium(&format, TYMED_HGLOBAL), S_OK);
  EXPECT_EQ(OleStdQueryFormatMedium(&format, TYMED_MFPICT), DV_E_TYMED);
  EXPECT_EQ(OleStdQueryFormatMedium(nullptr, TYMED_HGLOBAL), DV_E_FORMATETC);

  IMoniker* file = nullptr;
  IMoniker* item = nullptr;
  IMoniker* composite = nullptr;
  ASSERT_EQ(CreateFileMoniker("C:\\DATA\\Q1.TBL", &file), S_OK);
  ASSERT_EQ(CreateItemMoniker("\\", "A1:B5", &item), S_OK);
  ASSERT_EQ(CreateGenericComposite(file, item, &composite), S_OK);
  // The file name C:\DATA\Q1.TBL has 3 + 4 + 1 + 6 = 14 characters. The composite gives the same,
  // as the item after it is not counted, and an item alone has no file prefix.
  EXPECT_EQ(OleStdGetLenFilePrefixOfMoniker(file), 14u);
  EXPECT_EQ(OleStdGetLenFilePrefixOfMoniker(composite), 14u);
  EXPECT_EQ(OleStdGetLenFilePrefixOfMoniker(item), 0u);
  char* name = nullptr;
  ASSERT_EQ(composite->GetDisplayName(nullptr, nullptr, &name), S_OK);
  EXPECT_STREQ(name, "C:\\DATA\\Q1.TBL\\A1:B5");
  CoTaskMemFree(name);
  // The composite keeps its own references to its parts, so all three are released here; the count
  // of 0 below shows that none is left.
  composite->Release();
  item->Release();
  file->Release();
  EXPECT_EQ(CountOleObjectsForTests(), 0);
}

}  // namespace
