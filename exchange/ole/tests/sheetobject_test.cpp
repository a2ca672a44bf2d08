// The sheet as an OLE object, reached by a test container through the table's OLE state: what its
// QueryInterface answers, the docfile a save makes (the sheet's class and "SHEET", checked by
// python3-olefile), a load that gives the saved table back, Close telling the container to save
// (SaveObject, OnSave, OnClose) and the prompt's Cancel, the verbs and the data formats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/cells.h"
#include "core/messages.h"
#include "core/tablemessages.h"
#include "exchange/ole/sheetobject.h"
#include "exchange/ole/tests/peer.h"
#include "platform/user/script.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

// The container's side: a client site and an advise sink that log what the object tells them.
class TestContainer final : public IOleClientSite, public IAdviseSink {
 public:
  // Calls are appended in the order they arrive, so a test can check the sequence as well as the
  // set. Only SaveObject, OnSave and OnClose are logged; the other callbacks leave no trace.
  std::vector<std::string> log;
  // The starting 1 stands for the fixture's own hold. The container is a plain member of the
  // fixture, so Release only counts and never deletes.
  ULONG refs = 1;
  HRESULT QueryInterface(REFIID riid, void** out) override {
    // Both bases derive from IUnknown, so the cast must name one of them. IUnknown and
    // IOleClientSite share the same pointer, which gives the container one identity however it is
    // asked.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) *out = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(riid, IID_IAdviseSink)) *out = static_cast<IAdviseSink*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT SaveObject() override {
    log.push_back("SaveObject");
    return S_OK;
  }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker** out) override {
    *out = nullptr;
    return E_FAIL;
  }
  HRESULT GetContainer(IOleContainer** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  void OnDataChange(FORMATETC*, STGMEDIUM*) override {}
  void OnViewChange(DWORD, LONG) override {}
  void OnRename(IMoniker*) override {}
  void OnSave() override { log.push_back("OnSave"); }
  void OnClose() override { log.push_back("OnClose"); }
};

class SheetObjectTest : public SheetTest {
 protected:
  // The state and its IUnknown are borrowed here: TearDown releases neither, only the two pointers
  // that Reach fetches.
  void SetUp() override {
    SheetTest::SetUp();
    state = CurrentOleState();
    ASSERT_NE(state, nullptr);
    unknown = GetSheetObjectUnknown(state);
    ASSERT_NE(unknown, nullptr);
  }
  void TearDown() override {
    if (ole != nullptr) {
      // The site is taken away before the object is released, so that the reference on the
      // container is given back in time for the count below.
      ole->SetClientSite(nullptr);
      ole->Release();
    }
    if (persist != nullptr) persist->Release();
    SheetTest::TearDown();
    // This comes after the base TearDown, so references dropped while the table goes away are
    // counted too. A count of 1 means that each AddRef was matched by a Release.
    EXPECT_EQ(container.refs, 1u) << "the object kept a reference on its container";
  }

  // The interfaces a container gets from the module's own hand-outs (the nested objects).
  void Reach() {
    // QueryInterface on the object's IUnknown answers E_NOINTERFACE for these two interfaces, so
    // they are fetched through test functions instead. Each pointer is released once, by TearDown
    // or by a test that then nulls it.
    ole = SheetOleObjectForTests(state);
    persist = SheetPersistStorageForTests(state);
    ASSERT_NE(ole, nullptr);
    ASSERT_NE(persist, nullptr);
  }
  void Put(int column, int row, double value) {
    // The cell functions take no table argument and work on the selected table, so the selection
    // comes first.
    SelectTable(tableWindow);
    SetCellValue(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), VALUE_NUMBER, &value);
    // The changed flag is set by hand because the Close tests depend on it: with 1 a save or a
    // prompt follows, with 0 the table closes without asking.
    table->dataChanged = 1;
  }

  TableOleState* state = nullptr;
  IUnknown* unknown = nullptr;
  IOleObject* ole = nullptr;
  IPersistStorage* persist = nullptr;
  TestContainer container;
};

TEST_F(SheetObjectTest, OnlyIUnknownAndIDataObjectAreAnswered) {
  // The pointer starts out non-null, so finding nullptr after the refused call proves that
  // QueryInterface cleared it.
  void* out = &out;
  EXPECT_EQ(unknown->QueryInterface(IID_IOleObject, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(unknown->QueryInterface(IID_IPersistStorage, &out), E_NOINTERFACE);
  ASSERT_EQ(unknown->QueryInterface(IID_IDataObject, &out), S_OK);
  auto* data = static_cast<IDataObject*>(out);
  struct Case {
    FORMATETC format;
    HRESULT expected;
  } cases[] = {
      {{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT}, S_OK},
      {{CF_METAFILEPICT, nullptr, DVASPECT_DOCPRINT, -1, TYMED_MFPICT}, S_OK},
      {{CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT}, DV_E_FORMATETC},
      {{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_TYMED},
      {{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, S_OK},
      {{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM}, DV_E_TYMED},
      {{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI}, DV_E_FORMATETC},
  };
  // An unknown format or aspect gives DV_E_FORMATETC, while a known format with the wrong medium
  // gives DV_E_TYMED: CF_TEXT passes with TYMED_HGLOBAL and fails with TYMED_ISTREAM.
  for (Case& c : cases) EXPECT_EQ(data->QueryGetData(&c.format), c.expected) << c.format.cfFormat << "/" << c.format.tymed;
  data->Release();
}

TEST_F(SheetObjectTest, InitNewEmbedsTheTableButReportsNotImplemented) {
  Reach();
  EXPECT_EQ(GetTableEmbeddingMode(), EMBED_NEW);
  EXPECT_EQ(persist->InitNew(nullptr), E_NOTIMPL);
  EXPECT_EQ(GetTableEmbeddingMode(), EMBED_EMBEDDED);
  // The scratch table becomes the current one, so the mode read next is its own, EMBED_NONE, and
  // not that of the embedded table beneath it.
  ASSERT_EQ(PushTempTable(), 1);  // a table without an OLE state
  EXPECT_EQ(GetTableEmbeddingMode(), EMBED_NONE);
  PopTempTable();
}

// The table window asked to update a menu's File items (as the host does, and as activation
// does for the module's menu): an embedded table's Save becomes Update.
TEST_F(SheetObjectTest, AnEmbeddedTablesFileMenuOffersUpdateInPlaceOfSave) {
  Reach();
  EXPECT_EQ(persist->InitNew(nullptr), E_NOTIMPL);
  ASSERT_EQ(GetTableEmbeddingMode(), EMBED_EMBEDDED);
  ShowWindow(tableWindow, SW_RESTORE);
  const HMENU menu = CreateMenu();
  const HMENU file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 8018, "&Save");
  AppendMenu(file, MF_STRING, 8019, "Save &As...");
  AppendMenu(file, MF_STRING, 8003, "E&xit");
  AppendMenu(menu, MF_POPUP, file, "&File");
  SendMessage(tableWindow, TWM_UPDATE_MENU, menu, 0);
  // The items are looked up by position because the update replaces the identifier of the first
  // one, 8018.
  EXPECT_EQ(GetMenuItemID(file, 0), IDM_UPDATE);
  char text[64] = {};
  GetMenuString(file, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Update");
  GetMenuString(file, 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Save Copy &As...");
  // Destroying the menu also destroys the File popup attached to it, so the popup needs no call of
  // its own.
  DestroyMenu(menu);
}

TEST_F(SheetObjectTest, TheSavedDocfileHasTheSheetClassAndReadsBackEqual) {
  Reach();
  Put(1, 1, 12.5);
  Put(3, 7, -4);
  const std::string path = folder.File("container.stg");
  IStorage* storage = nullptr;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage), S_OK);
  EXPECT_EQ(persist->Save(storage, FALSE), S_OK);
  EXPECT_EQ(table->dataChanged, 1) << "a save leaves the changed flag";
  EXPECT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  // The storage was opened with exclusive sharing, so it must be released before the script or the
  // later load can open the file.
  storage->Release();
  const std::string python = OlefilePython();
  if (python.empty()) {
    std::printf("python3-olefile is not installed: the docfile is not checked by it\n");
  } else {
    const std::string script = folder.Write("check.py",
        "import olefile, sys\n"
        "ole = olefile.OleFileIO(sys.argv[1])\n"
        "assert ole.root.clsid == '27F4D6A0-3C54-11C3-9F3D-6E2A18C4D0B7', ole.root.clsid\n"
        "assert ole.exists('SHEET')\n"
        "open(sys.argv[2], 'wb').write(ole.openstream('SHEET').read())\n");
    const std::string command = python + " " + script + " " + path + " " + folder.File("sheet.bin");
    // A failed assert in the script makes Python exit with a non-zero status, which ends the test
    // here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_GT(folder.Read("sheet.bin").size(), 20u);
  }
  // The edits go; a load gives the saved table back.
  Put(1, 1, 99);
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage), S_OK);
  EXPECT_EQ(persist->Load(storage), S_OK);
  storage->Release();
  SelectTable(tableWindow);
  EXPECT_EQ(GetCellValueView(1, 1).number, 12.5);
  EXPECT_EQ(GetCellValueView(3, 7).number, -4);
  EXPECT_EQ(GetTableEmbeddingMode(), EMBED_EMBEDDED);
}

TEST_F(SheetObjectTest, CloseTellsTheContainerToSaveAndThatItCloses) {
  Reach();
  ole->SetClientSite(&container);
  DWORD connection = 0;
  ASSERT_EQ(ole->Advise(&container, &connection), S_OK);
  Put(1, 1, 1);
  EXPECT_EQ(ole->Close(OLECLOSE_SAVEIFDIRTY), S_OK);
  // SaveObject arrives through the client site, the other two through the advise connection. The
  // whole list is compared, so an extra, missing or reordered call fails.
  EXPECT_EQ(container.log, (std::vector<std::string>{"SaveObject", "OnSave", "OnClose"}));
  EXPECT_EQ(ole->Unadvise(connection), S_OK);
  ole->SetClientSite(nullptr);
  ole->Release();
  persist->Release();
  // Nulling both pointers keeps TearDown from releasing them a second time.
  ole = nullptr;
  persist = nullptr;
  Pump();
  EXPECT_FALSE(IsWindow(tableWindow)) << "Close closes the table window";
}

TEST_F(SheetObjectTest, ThePromptsCancelKeepsTheTable) {
  Reach();
  ole->SetClientSite(&container);
  Put(1, 1, 1);
  // The button press is queued before Close, because the prompt appears and is answered inside
  // that call.
  ScriptPressButton(nullptr, IDCANCEL);
  EXPECT_EQ(ole->Close(OLECLOSE_PROMPTSAVE), OLE_E_PROMPTSAVECANCELLED);
  EXPECT_TRUE(container.log.empty());
  Pump();
  EXPECT_TRUE(IsWindow(tableWindow));
  table->dataChanged = 0;  // a clean table asks nothing and closes
  EXPECT_EQ(ole->Close(OLECLOSE_PROMPTSAVE), S_OK);
}

TEST_F(SheetObjectTest, VerbsBeyondTheStandardOnesAreInvalid) {
  Reach();
  // OLEOBJ_S_INVALIDVERB is a success code, so a mere check for failure would miss it; the exact
  // value is compared.
  EXPECT_EQ(ole->DoVerb(1, nullptr, nullptr, 0, 0, nullptr), OLEOBJ_S_INVALIDVERB);
  EXPECT_EQ(ole->DoVerb(OLEIVERB_SHOW, nullptr, nullptr, 0, 0, nullptr), S_OK);
  CLSID clsid{};
  EXPECT_EQ(ole->GetUserClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Sheet));
}

TEST_F(SheetObjectTest, TheEmbeddedTitleIsBoundedWhateverTheDocumentName) {
  Reach();
  // InitNew embeds the table although it returns E_NOTIMPL, so its result is ignored here.
  persist->InitNew(nullptr);
  const std::string longName(600, 'D');
  EXPECT_EQ(ole->SetHostNames("Chart", longName.c_str()), S_OK);
  // The buffer is larger than the 600-character name, so a title of 128 or less cannot be the
  // result of GetWindowText cutting it short.
  char title[1024] = "";
  GetWindowText(tableWindow, title, sizeof title);
  EXPECT_LE(std::string(title).size(), 128u);
}

}  // namespace
