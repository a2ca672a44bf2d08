// Compound-document objects of the sample server through the platform's OLE: creation in each
// form, the presentation cache (drawing and data without the server), the gate before a server
// from outside runs, the server's settings, links to .SHP items, the OLE clipboard and the drag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "oleserver/shapeserver.h"
#include "platform/ole/ole.h"
#include "platform/tests/ole_test_helpers.h"
#include "platform/tests/olefile_peer.h"
#include "platform/tests/test_folder.h"
#include "platform/windows.h"

namespace {

// The tests drive sample-server objects through OLE calls and check what reaches the container's
// side: the site's counters, a drawn pixel, the data formats and the bytes in storage. The objects
// live in storages over global memory, and the fixture resets the platform and registers the
// server before each test. TearDown counts the objects left over, so a test must release the
// references it takes. Site plays the container and CountingGate the approval question, while
// Target, Source and DragSourceProc play the two ends of a drag. The gate's variables and
// currentDrag are globals through which callbacks and tests share state.
constexpr DWORD kCreate = STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// The fill of a shape nobody has coloured, which the pixel checks compare against: red 64, green
// 128, blue 192.
constexpr COLORREF kShapeColor = RGB(0x40, 0x80, 0xC0);

// A client site and advise sink that records what it hears.
class Site final : public IOleClientSite, public IAdviseSink {
 public:
  // The test itself holds the first reference, so a count back at 1 shows that the object and its
  // server have let the site go.
  ULONG refs = 1;
  // What SaveObject saves, as a container does: the object into its storage.
  IOleObject* saved = nullptr;
  // Both pointers are borrowed: the site takes no reference, so the test must keep the object and
  // the storage alive while they are set.
  IStorage* savedInto = nullptr;
  int saves = 0, shows = 0, hides = 0, closes = 0, viewChanges = 0, dataChanges = 0;
  HRESULT QueryInterface(REFIID riid, void** object) override {
    // Each interface has its own base subobject, so the casts matter: they adjust the pointer to
    // the right one. IUnknown is answered through IOleClientSite, because a plain conversion would
    // be ambiguous between the two bases.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) *object = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(riid, IID_IAdviseSink)) *object = static_cast<IAdviseSink*>(this);
    else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    ++refs;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  // Called by the object when its window closes after a change. The call is counted even when
  // nothing is set to save, so a test can check the request without a storage.
  HRESULT SaveObject() override {
    ++saves;
    if (saved == nullptr || savedInto == nullptr) return S_OK;
    IPersistStorage* persist = nullptr;
    if (saved->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)) != S_OK) return E_FAIL;
    // TRUE says that the target is the storage the object already lives in. OleSave writes the
    // class id as well as the object's own data.
    HRESULT result = OleSave(persist, savedInto, TRUE);
    // Ends the period after a save in which the object may not write to its storage. Null means it
    // goes on with the storage it has.
    persist->SaveCompleted(nullptr);
    persist->Release();
    // The storage is opened transacted, so without this commit the saved streams would be lost
    // when it is released.
    savedInto->Commit(STGC_DEFAULT);
    return result;
  }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    *moniker = nullptr;
    return E_FAIL;
  }
  HRESULT GetContainer(IOleContainer** container) override {
    *container = nullptr;
    return E_NOTIMPL;
  }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL show) override {
    // The conditional picks the member itself, not a copy of its value, so the increment lands in
    // shows or in hides.
    ++(show ? shows : hides);
    return S_OK;
  }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  void OnDataChange(FORMATETC*, STGMEDIUM*) override { ++dataChanges; }
  void OnViewChange(DWORD, LONG) override { ++viewChanges; }
  void OnRename(IMoniker*) override {}
  void OnSave() override {}
  void OnClose() override { ++closes; }
};

class OleObjectTest : public ::testing::Test {
 protected:
  TestFolder folder;
  // The reset comes first so that no state of an earlier test remains, and the settings folder is
  // set before the registration database is reloaded and the server's entries are merged. A failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    ResetPlatformForTests();
    SetSettingsFolder(folder.path.c_str());
    ReloadRegistrationDatabase();
    ASSERT_TRUE(MergeRegistrationFile(QMX_SHAPE_SERVER_REG));
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    ResetPlatformForTests();
    // Checked after the platform reset, so an object still counted here is held by a reference the
    // test forgot.
    EXPECT_EQ(CountOleObjectsForTests(), 0);
    SetSettingsFolder(nullptr);
  }

  // A storage over a new global block, as a container keeps its objects.
  IStorage* NewStorage(ILockBytes** bytes) {
    // TRUE ties the global block to the lock bytes: their last release frees it. The caller owns
    // both the lock bytes and the returned storage, and can release the storage and still reopen
    // the image from the bytes.
    EXPECT_EQ(CreateILockBytesOnHGlobal(0, TRUE, bytes), S_OK);
    IStorage* storage = nullptr;
    // These helpers return a value, and the ASSERT macros work only in functions returning void,
    // so a failure is recorded and the null pointer goes back to the caller.
    EXPECT_EQ(StgCreateDocfileOnILockBytes(*bytes, kCreate, 0, &storage), S_OK);
    return storage;
  }

  IOleObject* NewShape(IStorage* storage, Site* site = nullptr) {
    IOleObject* object = nullptr;
    // OLERENDER_DRAW with no format lets OLE choose the presentation to cache for drawing. The
    // caller gets one reference and must close and release the object.
    EXPECT_EQ(OleCreate(CLSID_QmxShape, IID_IOleObject, OLERENDER_DRAW, nullptr, site, storage,
                        reinterpret_cast<void**>(&object)),
              S_OK);
    return object;
  }

  // The object's data object, with a reference for the caller.
  static IDataObject* DataOf(IUnknown* object) {
    IDataObject* data = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)), S_OK);
    return data;
  }

  // Stores the object in the storage it was created in and commits it, for tests that load it
  // again or read its image. A failed ASSERT leaves this helper only; the calling test runs on.
  static void Save(IOleObject* object, IStorage* storage) {
    IPersistStorage* persist = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)), S_OK);
    ASSERT_EQ(OleSave(persist, storage, TRUE), S_OK);
    persist->SaveCompleted(nullptr);
    persist->Release();
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  }

  static std::string Text(IUnknown* object) {
    IDataObject* data = nullptr;
    if (object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)) != S_OK) return "<no data>";
    FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    std::string text = "<none>";
    if (data->GetData(&format, &medium) == S_OK) {
      // The text is copied out before the block is unlocked and the medium released, since the
      // pointer is no good after that. The copy stops at the terminating zero.
      text = static_cast<const char*>(GlobalLock(medium.hGlobal));
      GlobalUnlock(medium.hGlobal);
      ReleaseStgMedium(&medium);
    }
    data->Release();
    return text;
  }

  // The colour OleDraw leaves inside the picture (well below the caption).
  static COLORREF DrawnColor(IUnknown* object, HRESULT* result) { return DrawnPixel(object, 100, 50, 50, 40, result); }

  // A null value removes the key. The server reads its settings when an object is made, so a
  // setting must be written before the call that makes or starts the object under test.
  void SetKnob(const char* key, const char* value) { WriteProfileString(kShapeSettingsSection, key, value); }
};

// Counts the questions put to the gate. A test sets it to 0 first, then uses it to tell whether a
// call tried to start the server.
int gateCalls = 0;
BOOL gateAnswer = FALSE;
std::string gateType;
// Installed with SetOleServerGate. It notes the user type it is shown, checks that the path is
// that of the sample library, and answers with gateAnswer, which a test can change between calls.
BOOL CountingGate(REFCLSID, const char* userType, const char* path, void*) {
  ++gateCalls;
  gateType = userType;
  EXPECT_EQ(std::string(path), QMX_SHAPE_SERVER);
  return gateAnswer;
}

TEST_F(OleObjectTest, NewShapeShowsItsWindowClosesThroughItsSiteAndSavesContents) {
  ILockBytes* bytes = nullptr;
  IStorage* storage = NewStorage(&bytes);
  Site site;
  IOleObject* object = NewShape(storage, &site);
  ASSERT_NE(object, nullptr);
  site.saved = object;
  site.savedInto = storage;
  DWORD connection = 0;
  // The sink is the same object as the site, so this connection also counts in site.refs until
  // Unadvise.
  ASSERT_EQ(object->Advise(&site, &connection), S_OK);
  SIZEL extent{};
  ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
  // Extents are in hundredths of a millimetre, 2540 to the inch, so a new shape is 2 inches wide
  // and 1 inch high.
  EXPECT_EQ(extent.cx, 5080);
  EXPECT_EQ(extent.cy, 2540);
  // The second name ends up in the window title, which is how FindWindow below finds "Shape -
  // TABLE1".
  object->SetHostNames("Host", "TABLE1");
  ASSERT_EQ(object->DoVerb(OLEIVERB_SHOW, nullptr, &site, 0, 0, nullptr), S_OK);
  EXPECT_EQ(site.shows, 1);
  HWND window = FindWindow(kShapeWindowClass, "Shape - TABLE1");
  ASSERT_NE(window, 0);
  // The user types a caption: the shape changes and tells its container.
  SetWindowText(GetDlgItem(window, kShapeCaptionEditId), "Circle");
  // The edit field's change notification is sent by hand, in the 16-bit layout: the control id in
  // wParam, the control's handle in the low word of lParam and EN_CHANGE in the high word.
  SendMessage(window, WM_COMMAND, kShapeCaptionEditId, MAKELONG(GetDlgItem(window, kShapeCaptionEditId), EN_CHANGE));
  // Nothing has been saved yet, so this text comes from the running object.
  EXPECT_EQ(Text(object), "Circle");
  // Closing the window saves through the site and closes the object.
  SendMessage(window, WM_CLOSE, 0, 0);
  // SendMessage returns only when the window procedure is done, so the effects of closing can be
  // checked at once, without a message loop.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(site.saves, 1);
  EXPECT_EQ(site.hides, 1);
  EXPECT_EQ(site.closes, 1);
  // The object is about to be released; cleared, the site cannot save through a dead pointer.
  site.saved = nullptr;
  // Drops the sink's reference to the site. If it stayed, the count of 1 expected at the end would
  // not be reached.
  object->Unadvise(connection);
  object->Close(OLECLOSE_NOSAVE);
  object->Release();

  CLSID clsid{};
  // Read after the object is gone, so the class id and the stream below come from what SaveObject
  // stored and not from a live object.
  ReadClassStg(storage, &clsid);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_QmxShape));
  IStream* contents = nullptr;
  ASSERT_EQ(storage->OpenStream("CONTENTS", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &contents), S_OK);
  char text[64] = {};
  // One byte fewer than the buffer holds, so the zeroed last byte ends the string whatever the
  // stream's length.
  contents->Read(text, sizeof text - 1, nullptr);
  contents->Release();
  // The 15 characters are "caption=" (8), "Circle" (6) and the newline (1); what follows the
  // caption line is left out of the comparison.
  EXPECT_EQ(std::string(text).substr(0, 15), "caption=Circle\n");
  storage->Release();
  bytes->Release();
  EXPECT_EQ(site.refs, 1u);
}

TEST_F(OleObjectTest, LoadedObjectDrawsAndGivesCachedDataWithoutRunningItsServer) {
  ILockBytes* bytes = nullptr;
  IStorage* storage = NewStorage(&bytes);
  // The shape is made and saved before the gate is installed, so this start of the server is not
  // among the counted calls.
  IOleObject* object = NewShape(storage);
  Save(object, storage);
  object->Close(OLECLOSE_NOSAVE);
  object->Release();
  storage->Release();

  SetOleServerGate(CountingGate, nullptr);
  gateCalls = 0;
  gateAnswer = FALSE;
  // The same mode as at creation without STGM_CREATE, because the image in the lock bytes is to be
  // opened, not replaced.
  ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, nullptr, kCreate & ~STGM_CREATE, nullptr, 0, &storage), S_OK);
  IUnknown* loaded = nullptr;
  ASSERT_EQ(OleLoad(storage, IID_IUnknown, nullptr, reinterpret_cast<void**>(&loaded)), S_OK);
  EXPECT_TRUE(OleNeedsServerApproval(loaded));
  // Starts as a failure so that S_OK afterwards can only have been set by the drawing.
  HRESULT drawn = E_FAIL;
  EXPECT_EQ(DrawnColor(loaded, &drawn), kShapeColor);
  EXPECT_EQ(drawn, S_OK);
  IDataObject* data = nullptr;
  ASSERT_EQ(loaded->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)), S_OK);
  FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
  EXPECT_EQ(data->QueryGetData(&picture), S_OK);
  IOleObject* ole = nullptr;
  loaded->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
  SIZEL extent{};
  EXPECT_EQ(ole->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
  EXPECT_EQ(extent.cx, 5080);
  // Loading, drawing, the format query and the extent have all been answered by now without the
  // gate being asked, so none of them tried to start the server.
  EXPECT_EQ(gateCalls, 0);
  // Text is not cached: it needs the server, which the gate refuses.
  EXPECT_EQ(Text(loaded), "<none>");
  EXPECT_EQ(gateCalls, 1);
  EXPECT_EQ(gateType, "Captioned Shape");
  EXPECT_EQ(ole->DoVerb(OLEIVERB_PRIMARY, nullptr, nullptr, 0, 0, nullptr), E_ACCESSDENIED);
  // A refusal is not remembered: the text request asked once, and the verb asks again.
  EXPECT_EQ(gateCalls, 2);
  gateAnswer = TRUE;
  EXPECT_EQ(Text(loaded), "Shape");
  EXPECT_EQ(gateCalls, 3);
  // The approval, unlike the refusal, is kept with the loaded object, so the next verb runs
  // without a fourth question.
  EXPECT_FALSE(OleNeedsServerApproval(loaded));
  EXPECT_EQ(ole->DoVerb(OLEIVERB_PRIMARY, nullptr, nullptr, 0, 0, nullptr), S_OK);
  EXPECT_EQ(gateCalls, 3);  // asked once
  ole->Close(OLECLOSE_NOSAVE);
  ole->Release();
  data->Release();
  loaded->Release();
  storage->Release();
  bytes->Release();
}

// Each block turns one setting on and removes it at the end, so that the next block starts with a
// server that behaves.
TEST_F(OleObjectTest, ServerSettingsMakeItMisbehave) {
  {
    SCOPED_TRACE("NoMetafile");
    SetKnob("NoMetafile", "1");
    ILockBytes* bytes = nullptr;
    IStorage* storage = NewStorage(&bytes);
    IOleObject* object = NewShape(storage);
    IDataObject* data = DataOf(object);
    FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    // The object is still running here, so this refusal involves the server itself; the same query
    // after Close tests the cache.
    EXPECT_NE(data->QueryGetData(&picture), S_OK);
    object->Close(OLECLOSE_NOSAVE);  // not running any more: the cache has no picture
    EXPECT_NE(data->QueryGetData(&picture), S_OK);
    data->Release();
    object->Release();
    storage->Release();
    bytes->Release();
    SetKnob("NoMetafile", nullptr);
  }
  {
    SCOPED_TRACE("NegativeExtent");
    SetKnob("NegativeExtent", "1");
    ILockBytes* bytes = nullptr;
    IStorage* storage = NewStorage(&bytes);
    IOleObject* object = NewShape(storage);
    object->Close(OLECLOSE_NOSAVE);
    SIZEL extent{};
    EXPECT_EQ(object->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    // The object is closed before it is asked, so the negative height has outlived the running
    // server. It is the usual 2540 with its sign turned.
    EXPECT_EQ(extent.cy, -2540);
    object->Release();
    storage->Release();
    bytes->Release();
    SetKnob("NegativeExtent", nullptr);
  }
  {
    SCOPED_TRACE("FailLoad");
    ILockBytes* bytes = nullptr;
    IStorage* storage = NewStorage(&bytes);
    IOleObject* object = NewShape(storage);
    Save(object, storage);
    object->Close(OLECLOSE_NOSAVE);
    object->Release();
    // Turned on only after the shape has been saved, so that the stored image is good and only the
    // server's loading fails.
    SetKnob("FailLoad", "1");
    IOleObject* loaded = nullptr;
    // Loading succeeds all the same, because it does not start the server. The failure shows up in
    // DoVerb, where the server has to load the storage.
    ASSERT_EQ(OleLoad(storage, IID_IOleObject, nullptr, reinterpret_cast<void**>(&loaded)), S_OK);
    EXPECT_EQ(loaded->DoVerb(OLEIVERB_PRIMARY, nullptr, nullptr, 0, 0, nullptr), E_FAIL);
    HRESULT drawn = E_FAIL;
    EXPECT_EQ(DrawnColor(loaded, &drawn), kShapeColor);  // the picture stays
    loaded->Release();
    storage->Release();
    bytes->Release();
    SetKnob("FailLoad", nullptr);
  }
  {
    SCOPED_TRACE("LateSiteRelease");
    SetKnob("LateSiteRelease", "1");
    ILockBytes* bytes = nullptr;
    IStorage* storage = NewStorage(&bytes);
    Site site;
    IOleObject* object = NewShape(storage, &site);
    // Showing the window gets the server running with the site in hand, which the late release
    // needs.
    object->DoVerb(OLEIVERB_SHOW, nullptr, &site, 0, 0, nullptr);
    object->Close(OLECLOSE_NOSAVE);
    object->Release();
    EXPECT_GT(site.refs, 1u);  // the server still holds the site
    // The server frees its object while these messages are dispatched, and with it the last
    // reference to the site. The loop must run before the block ends, since the site lives on the
    // stack. PeekMessage does not wait, so an empty queue ends it.
    MSG message{};
    while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) DispatchMessage(&message);
    EXPECT_EQ(site.refs, 1u);
    storage->Release();
    bytes->Release();
    SetKnob("LateSiteRelease", nullptr);
  }
}

TEST_F(OleObjectTest, ProviderFileGivesItsTextAndItsServerIsClosedAfterwards) {
  std::string file = folder.Write("Q1.VKQ", "Region\tSales\r\nNorth\t12\r\n");
  ILockBytes* bytes = nullptr;
  IStorage* storage = NewStorage(&bytes);
  FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  IUnknown* object = nullptr;
  // OLERENDER_FORMAT with the CF_TEXT format has the text itself cached, in place of a picture.
  ASSERT_EQ(OleCreateFromFile(CLSID_QmxQuery, file.c_str(), IID_IUnknown, OLERENDER_FORMAT, &text, nullptr, storage,
                              reinterpret_cast<void**>(&object)),
            S_OK);
  IOleObject* ole = nullptr;
  object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
  // The server has already been shut down again, so the text below has to come from the cache
  // filled at creation.
  EXPECT_FALSE(OleIsRunning(ole));
  EXPECT_EQ(Text(object), "Region\tSales\r\nNorth\t12\r\n");
  // By its extension, with no class given.
  IUnknown* byName = nullptr;
  ILockBytes* otherBytes = nullptr;
  IStorage* other = NewStorage(&otherBytes);
  ASSERT_EQ(OleCreateFromFile(CLSID_NULL, file.c_str(), IID_IUnknown, OLERENDER_FORMAT, &text, nullptr, other,
                              reinterpret_cast<void**>(&byName)),
            S_OK);
  CLSID clsid{};
  ReadClassStg(other, &clsid);
  // The class was found from the .VKQ extension and written into the storage.
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_QmxQuery));
  byName->Release();
  // A deliberately non-null start value: the null checked below must have been written by the
  // failing call.
  IUnknown* unknown = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(OleCreateFromFile(CLSID_NULL, folder.Write("x.unknown", "").c_str(), IID_IUnknown, OLERENDER_DRAW, nullptr,
                              nullptr, other, reinterpret_cast<void**>(&unknown)),
            MK_E_INVALIDEXTENSION);
  EXPECT_EQ(unknown, nullptr);
  ole->Release();
  object->Release();
  storage->Release();
  bytes->Release();
  other->Release();
  otherBytes->Release();
}

TEST_F(OleObjectTest, LinksBindToShapesOfAFileByItemName) {
  // Only the second shape has a colour, so red in the drawing further down means that the link
  // found [b] and not [a] or a default shape.
  std::string file = folder.Write("PARTS.SHP", "[a]\ncaption=First\n[b]\ncaption=Second\ncolor=FF0000\n");
  // The exclamation mark parts the file from the item, and the parsed moniker is made of both. The
  // whole string must be consumed, so eaten equals its length.
  std::string name = file + "!b";
  IMoniker* moniker = nullptr;
  ULONG eaten = 0;
  ASSERT_EQ(MkParseDisplayName(nullptr, name.c_str(), &eaten, &moniker), S_OK);
  EXPECT_EQ(eaten, name.size());
  IOleObject* bound = nullptr;
  ASSERT_EQ(BindMoniker(moniker, 0, IID_IOleObject, reinterpret_cast<void**>(&bound)), S_OK);
  EXPECT_EQ(Text(bound), "Second");
  bound->Release();

  ILockBytes* bytes = nullptr;
  IStorage* storage = NewStorage(&bytes);
  IOleObject* link = nullptr;
  ASSERT_EQ(OleCreateLink(moniker, IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, storage,
                          reinterpret_cast<void**>(&link)),
            S_OK);
  IOleLink* oleLink = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IOleLink, reinterpret_cast<void**>(&oleLink)), S_OK);
  char* display = nullptr;
  ASSERT_EQ(oleLink->GetSourceDisplayName(&display), S_OK);
  EXPECT_EQ(std::string(display), name);
  // The display name was allocated for the caller, who must free it with the task allocator once
  // it is copied or compared.
  CoTaskMemFree(display);
  HRESULT drawn = E_FAIL;
  EXPECT_EQ(DrawnColor(link, &drawn), RGB(0xFF, 0, 0));
  // Saved and loaded, it is a link again, with its picture.
  Save(link, storage);
  oleLink->Release();
  link->Release();
  IOleObject* loaded = nullptr;
  ASSERT_EQ(OleLoad(storage, IID_IOleObject, nullptr, reinterpret_cast<void**>(&loaded)), S_OK);
  ASSERT_EQ(loaded->QueryInterface(IID_IOleLink, reinterpret_cast<void**>(&oleLink)), S_OK);
  IMoniker* source = nullptr;
  ASSERT_EQ(oleLink->GetSourceMoniker(&source), S_OK);
  // The loaded link builds its moniker anew from the storage, so the two are compared by content
  // and not by pointer.
  EXPECT_EQ(source->IsEqual(moniker), S_OK);
  source->Release();
  // Cancelled: no source any more.
  oleLink->SetSourceMoniker(nullptr, CLSID_NULL);
  EXPECT_EQ(oleLink->GetSourceMoniker(&source), MK_E_UNAVAILABLE);
  oleLink->Release();
  loaded->Release();
  moniker->Release();
  storage->Release();
  bytes->Release();
}

TEST_F(OleObjectTest, DataOfAShapeMakesEmbeddedAndStaticObjects) {
  ILockBytes* bytes = nullptr;
  IStorage* storage = NewStorage(&bytes);
  IOleObject* shape = NewShape(storage);
  IDataObject* data = DataOf(shape);
  // S_OK means that an embedded object can be made from this data; data good only for a static
  // picture would give OLE_S_STATIC.
  EXPECT_EQ(OleQueryCreateFromData(data), S_OK);

  ILockBytes* embeddedBytes = nullptr;
  IStorage* embeddedStorage = NewStorage(&embeddedBytes);
  IOleObject* embedded = nullptr;
  ASSERT_EQ(OleCreateFromData(data, IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, embeddedStorage,
                              reinterpret_cast<void**>(&embedded)),
            S_OK);
  CLSID clsid{};
  embedded->GetUserClassID(&clsid);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_QmxShape));
  EXPECT_TRUE(OleNeedsServerApproval(embedded));  // it came from outside
  // The new embedding was made from the offered data without leaving a server running, so the
  // drawing below uses its cached picture.
  EXPECT_FALSE(OleIsRunning(embedded));
  HRESULT drawn = E_FAIL;
  EXPECT_EQ(DrawnColor(embedded, &drawn), kShapeColor);

  ILockBytes* staticBytes = nullptr;
  IStorage* staticStorage = NewStorage(&staticBytes);
  IOleObject* picture = nullptr;
  ASSERT_EQ(OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, staticStorage,
                                    reinterpret_cast<void**>(&picture)),
            S_OK);
  picture->GetUserClassID(&clsid);
  // The static class follows from the rendering: a metafile gives CLSID_StaticMetafile. Such an
  // object is only a picture and has no server, which is why the verb fails with OLE_E_STATIC.
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_StaticMetafile));
  EXPECT_EQ(picture->DoVerb(OLEIVERB_PRIMARY, nullptr, nullptr, 0, 0, nullptr), OLE_E_STATIC);
  EXPECT_EQ(DrawnColor(picture, &drawn), kShapeColor);

  // Objects go before the storages they live in, and each storage before the lock bytes under it.
  for (IUnknown* object : std::vector<IUnknown*>{picture, embedded, data, shape}) object->Release();
  for (IUnknown* object : std::vector<IUnknown*>{staticStorage, staticBytes, embeddedStorage, embeddedBytes, storage, bytes})
    object->Release();
}

TEST_F(OleObjectTest, ClipboardRendersOnDemandAndFlushKeepsTheData) {
  ILockBytes* bytes = nullptr;
  IStorage* storage = NewStorage(&bytes);
  IOleObject* shape = NewShape(storage);
  IDataObject* data = DataOf(shape);
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormat("Embed Source")));
  IDataObject* got = nullptr;
  ASSERT_EQ(OleGetClipboard(&got), S_OK);
  // Before the flush, OLE hands back the very data object that was put on the clipboard, with a
  // new reference to release.
  EXPECT_EQ(got, data);
  got->Release();
  ASSERT_TRUE(OpenClipboard(0));
  // Read the plain way, past OLE, which makes the clipboard ask for the text now. The handle stays
  // the clipboard's: it is unlocked but not freed.
  HGLOBAL text = GetClipboardData(CF_TEXT);
  ASSERT_NE(text, 0);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "Shape");
  GlobalUnlock(text);
  CloseClipboard();

  // Renders the offered formats into the clipboard and lets the source's data object go. From here
  // on OleGetClipboard gives a different object over the stored data.
  ASSERT_EQ(OleFlushClipboard(), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
  ASSERT_EQ(OleGetClipboard(&got), S_OK);
  EXPECT_NE(got, data);
  EXPECT_EQ(Text(got), "Shape");
  // The embedded object travels as a compound-file image and comes back as a storage.
  FORMATETC embed{static_cast<CLIPFORMAT>(RegisterClipboardFormat("Embed Source")), nullptr, DVASPECT_CONTENT, -1,
                  TYMED_ISTORAGE};
  STGMEDIUM medium{};
  // The storage belongs to the medium, so the class id is read before ReleaseStgMedium frees it.
  ASSERT_EQ(got->GetData(&embed, &medium), S_OK);
  CLSID clsid{};
  ReadClassStg(medium.pstg, &clsid);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_QmxShape));
  ReleaseStgMedium(&medium);
  got->Release();
  // Another copy empties it.
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  data->Release();
  shape->Release();
  storage->Release();
  bytes->Release();
}

TEST_F(OleObjectTest, OlefileReadsASavedShapeWithItsClassContentsAndPicture) {
  std::string python = PythonWithOlefile();
  if (python.empty()) GTEST_SKIP() << "python3-olefile is not installed";
  ILockBytes* bytes = nullptr;
  IStorage* storage = NewStorage(&bytes);
  IOleObject* shape = NewShape(storage);
  Save(shape, storage);
  shape->Close(OLECLOSE_NOSAVE);
  shape->Release();
  storage->Release();
  HGLOBAL block = 0;
  // Gives the handle without handing over ownership: the block is still freed by the last release
  // of the lock bytes, so the image is copied before that.
  GetHGlobalFromILockBytes(bytes, &block);
  std::string image(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
  GlobalUnlock(block);
  bytes->Release();
  std::string file = folder.Write("shape.bin", image);
  std::string script = folder.Write("peer.py",
                                    "import olefile, sys\n"
                                    "f = olefile.OleFileIO(sys.argv[1])\n"
                                    "print(f.root.clsid)\n"
                                    "print(f.openstream('CONTENTS').read().decode().splitlines()[0])\n"
                                    "print(sorted('/'.join(e) for e in f.listdir()))\n");
  std::string command = python + " " + script + " " + file + " > " + folder.File("out.txt");
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Python prints the control characters that begin two of the names as \x01 and \x02, hence the
  // doubled backslashes. These two sort before "CONTENTS".
  EXPECT_EQ(folder.Read("out.txt"),
            "3D9A7C40-5B12-11C3-9F3D-6E2A18C4D0B7\ncaption=Shape\n['\\x01Ole', '\\x02OlePres000', 'CONTENTS']\n");
}

// Writes the images of saved objects (a shape, a shape without a metafile, a link, a static picture)
// into QMX_SEED_DIR: the corpus of the object image loader's fuzz target.
TEST_F(OleObjectTest, DISABLED_SeedImageCorpus) {
  // The DISABLED_ prefix keeps this out of normal runs; it has to be asked for with
  // --gtest_also_run_disabled_tests and the folder set.
  const char* folderName = std::getenv("QMX_SEED_DIR");
  ASSERT_NE(folderName, nullptr);
  // Copies the whole global block to a file. The lock bytes must still be alive, and the storage
  // over them committed, or the file would miss the latest changes.
  auto write = [&](const char* name, ILockBytes* bytes) {
    HGLOBAL block = 0;
    GetHGlobalFromILockBytes(bytes, &block);
    std::string image(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
    std::ofstream(std::string(folderName) + "/" + name, std::ios::binary) << image;
  };
  for (const char* knob : {"", "NoMetafile"}) {
    if (*knob != '\0') SetKnob(knob, "1");
    ILockBytes* bytes = nullptr;
    IStorage* storage = NewStorage(&bytes);
    IOleObject* shape = NewShape(storage);
    Save(shape, storage);
    shape->Close(OLECLOSE_NOSAVE);
    shape->Release();
    storage->Release();
    write(*knob != '\0' ? "shape-nometafile" : "shape", bytes);
    bytes->Release();
    // Removed again before the link and the static picture are made, so that those two come from a
    // server that still offers its metafile.
    if (*knob != '\0') SetKnob(knob, nullptr);
  }
  std::string file = folder.Write("PARTS.SHP", "[a]\ncaption=First\n");
  ILockBytes* bytes = nullptr;
  IStorage* storage = NewStorage(&bytes);
  IOleObject* link = nullptr;
  // The link names the file alone, without an item.
  ASSERT_EQ(OleCreateLinkToFile(file.c_str(), IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, storage,
                                reinterpret_cast<void**>(&link)),
            S_OK);
  Save(link, storage);
  link->Release();
  storage->Release();
  write("link", bytes);
  bytes->Release();
  storage = NewStorage(&bytes);
  IOleObject* shape = NewShape(storage);
  IDataObject* data = DataOf(shape);
  ILockBytes* staticBytes = nullptr;
  IStorage* staticStorage = NewStorage(&staticBytes);
  IOleObject* picture = nullptr;
  ASSERT_EQ(OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, staticStorage,
                                    reinterpret_cast<void**>(&picture)),
            S_OK);
  // The static object's storage does not pass through Save, so it is committed here, before its
  // bytes are written out.
  staticStorage->Commit(STGC_DEFAULT);
  write("static", staticBytes);
  for (IUnknown* object : std::vector<IUnknown*>{picture, staticStorage, staticBytes, data, shape, storage, bytes})
    object->Release();
}

// ---- Drag and drop ---------------------------------------------------------------------------

class Target final : public IDropTarget {
 public:
  int enters = 0, overs = 0, leaves = 0, drops = 0;
  // The keys of the latest DragOver, by which a test sees that the modifier was still reported
  // while the mouse moved.
  DWORD lastKeys = 0;
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The target lives on the test's stack, so the counts are fixed numbers and nothing is deleted.
  // The test must revoke the registration before the target goes out of scope.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT DragEnter(IDataObject*, DWORD keys, POINTL, DWORD* effect) override {
    // With Ctrl held the target asks for a copy, otherwise for a move; DragOver and Drop decide
    // the same way, so the effect stays the same throughout a drag.
    ++enters;
    *effect = (keys & MK_CONTROL) != 0 ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    return S_OK;
  }
  HRESULT DragOver(DWORD keys, POINTL, DWORD* effect) override {
    ++overs;
    lastKeys = keys;
    *effect = (keys & MK_CONTROL) != 0 ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    return S_OK;
  }
  HRESULT DragLeave() override {
    ++leaves;
    return S_OK;
  }
  HRESULT Drop(IDataObject*, DWORD keys, POINTL, DWORD* effect) override {
    ++drops;
    *effect = (keys & MK_CONTROL) != 0 ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    return S_OK;
  }
};

class Source final : public IDropSource {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    *object = IsEqualIID(riid, IID_IDropSource) || IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
    return *object != nullptr ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    // Escape is looked at first, so it cancels even if the button has come up by the same time.
    // Otherwise the drag lasts while the left button is down and becomes a drop when it is
    // released.
    if (escape) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) != 0 ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

struct DragRun {
  IDataObject* data = nullptr;
  Source source;
  HRESULT result = E_FAIL;
  // Starts at a number no case expects, so a drag that left the effect unset would fail the
  // comparison, even in the escape case, which expects DROPEFFECT_NONE.
  DWORD effect = 99;
  bool done = false;
};
// The way for the window procedure to reach the running case. While it is null, a button press
// gets the default handling.
DragRun* currentDrag = nullptr;

LRESULT DragSourceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN && currentDrag != nullptr) {
    // DoDragDrop runs its own message loop inside this handler and returns at the drop or the
    // cancel. Setting done afterwards is what ends the test's outer loop.
    currentDrag->result = DoDragDrop(currentDrag->data, &currentDrag->source, DROPEFFECT_COPY | DROPEFFECT_MOVE,
                                     &currentDrag->effect);
    currentDrag->done = true;
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(OleObjectTest, DragFindsRegisteredTargetsAndEndsByDropOrEscape) {
  // Needed for the "Static" child created below.
  RegisterControlClasses();
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = DragSourceProc;
  windowClass.lpszClassName = "DragTestWindow";
  RegisterClass(&windowClass);
  ASSERT_NE(CreateWindow("DragTestWindow", "From", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr), 0);
  HWND to = CreateWindow("DragTestWindow", "To", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, 0, 0, 0, nullptr);
  // In screen coordinates the child covers 210 to 260 across and 10 to 60 down, so the mouse
  // points (230, 30) and (240, 40) fall on it. It is not registered itself, so the drag has to
  // find the target through its parent.
  HWND child = CreateWindow("Static", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, to, 0, 0, nullptr);
  ASSERT_NE(child, 0);
  Target target;
  ASSERT_EQ(RegisterDragDrop(to, &target), S_OK);
  EXPECT_EQ(RegisterDragDrop(to, &target), DRAGDROP_E_ALREADYREGISTERED);
  ILockBytes* bytes = nullptr;
  IStorage* storage = NewStorage(&bytes);
  IOleObject* shape = NewShape(storage);
  IDataObject* data = DataOf(shape);

  struct Case {
    const char* name;
    UINT modifiers;
    bool escape;
    // How long the mouse rests over the target before the button comes up, in milliseconds; 0 for
    // no rest.
    DWORD rest;
    HRESULT result;
    DWORD effect;
    int drops;
  };
  const Case cases[] = {
      {"move", 0, false, 0, DRAGDROP_S_DROP, DROPEFFECT_MOVE, 1},
      {"copy with Ctrl", SCRIPT_CTRL, false, 0, DRAGDROP_S_DROP, DROPEFFECT_COPY, 1},
      {"rest over the target", 0, false, 200, DRAGDROP_S_DROP, DROPEFFECT_MOVE, 1},
      {"escape", 0, true, 0, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, which clears the counters but keeps the address that RegisterDragDrop was
    // given.
    target = Target{};
    DragRun run;
    run.data = data;
    currentDrag = &run;
    // Pressed inside the "From" window, which covers 0 to 100 both ways; its procedure then starts
    // the drag.
    ScriptButtonDown(50, 50, VK_LBUTTON, c.modifiers);
    ScriptMouseMove(230, 30);  // over the child of the registered window
    ScriptMouseMove(240, 40);
    if (c.rest > 0) ScriptWait(c.rest);
    if (c.escape) ScriptKey(VK_ESCAPE, 0);
    ScriptButtonUp(240, 40, VK_LBUTTON, c.modifiers);
    // The first loop runs until the drag is over, the second until the script is used up. After an
    // escape the button release is still to come, and left in the script it would spill into the
    // next case.
    MSG message{};
    while (!run.done && GetMessage(&message, 0, 0, 0)) DispatchMessage(&message);
    while (CountScriptedActions() > 0 && GetMessage(&message, 0, 0, 0)) DispatchMessage(&message);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.effect, c.effect);
    EXPECT_EQ(target.enters, 1);
    EXPECT_EQ(target.drops, c.drops);
    // A target hears of the end in one way: DragLeave after a cancel, Drop after a drop.
    EXPECT_EQ(target.leaves, c.escape ? 1 : 0);
    if (c.rest > 0) {
      // DragOver must repeat while the mouse stands still, at least once every 50 ms: a rest of
      // 200 ms asks for 4 calls or more.
      EXPECT_GE(target.overs, static_cast<int>(c.rest / 50));
    }
    if (c.modifiers != 0) {
      EXPECT_NE(target.lastKeys & MK_CONTROL, 0u);
    }
  }
  // It still points at the last case's run, which no longer exists.
  currentDrag = nullptr;
  EXPECT_EQ(RevokeDragDrop(to), S_OK);
  EXPECT_EQ(RevokeDragDrop(to), DRAGDROP_E_NOTREGISTERED);
  data->Release();
  shape->Release();
  storage->Release();
  bytes->Release();
}

}  // namespace
