// The container cell: its two faces, its set-up, the order of its removal, a server that keeps the
// site after the removal, ONCLOSE of a data-provider object (the removal after the call), the
// list in every order of removal, and the question before a server from outside runs.
#include <gtest/gtest.h>

#include <cstring>

#include "core/mapping.h"
#include "core/messages.h"
#include "exchange/ole/drawing.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/tests/fake_object.h"
#include "exchange/ole/verbs.h"
#include "platform/ole/regdb.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

class ObjectTest : public SheetTest {
 protected:
  void TearDown() override {
    SheetTest::TearDown();
    EXPECT_EQ(objectState.liveRecords, 0u) << "a container cell outlived its table";
    EXPECT_EQ(FakeObject::live, 0) << "a server object was not released";
  }

  // A listed object of `fake` at the cursor, set up as creation does. The fake's creator
  // reference passes to the cell.
  CCONTAINERCELL* Embed(FakeObject* fake, DWORD extraFlags = 0) {
    auto* cell = new CCONTAINERCELL();
    cell->AddRef();
    cell->flags |= extraFlags;
    cell->placement.anchorColumn = table->cursorColumn;
    cell->placement.anchorRow = table->cursorRow;
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    EXPECT_EQ(SetupEmbeddedObject(static_cast<IOleObject*>(fake), &format, 0, cell), 1);
    return cell;
  }

  static std::vector<std::string> After(const FakeObject* fake, const std::string& first) {
    std::vector<std::string> tail;
    bool on = false;
    for (const auto& call : fake->calls) {
      if (call == first) on = true;
      if (on) tail.push_back(call);
    }
    return tail;
  }
};

TEST_F(ObjectTest, BothFacesShareOneCountAndAnswerTheirInterfaces) {
  auto* cell = new CCONTAINERCELL();
  EXPECT_EQ(cell->AddRef(), 1u);
  void* face = nullptr;
  ASSERT_EQ(cell->QueryInterface(IID_IAdviseSink, &face), S_OK);
  EXPECT_EQ(face, static_cast<IAdviseSink*>(cell));
  EXPECT_EQ(cell->refCount, 2u);
  // The advise-sink face's IUnknown steps back to the same record.
  void* site = nullptr;
  ASSERT_EQ(static_cast<IAdviseSink*>(face)->QueryInterface(IID_IOleClientSite, &site), S_OK);
  EXPECT_EQ(site, static_cast<IOleClientSite*>(cell));
  EXPECT_EQ(cell->refCount, 3u);
  void* none = &site;
  EXPECT_EQ(cell->QueryInterface(IID_IDataObject, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  static_cast<IAdviseSink*>(face)->Release();
  static_cast<IOleClientSite*>(site)->Release();
  EXPECT_EQ(objectState.liveRecords, 1u);
  EXPECT_EQ(cell->Release(), 0u);  // to zero: the record is gone
  EXPECT_EQ(objectState.liveRecords, 0u);
}

TEST_F(ObjectTest, GetMonikerGivesOnlyTheContainerMoniker) {
  auto* cell = new CCONTAINERCELL();
  cell->AddRef();
  for (DWORD which : {OLEWHICHMK_CONTAINER, OLEWHICHMK_OBJREL, OLEWHICHMK_OBJFULL}) {
    IMoniker* moniker = reinterpret_cast<IMoniker*>(cell);
    EXPECT_EQ(cell->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, which, &moniker), E_FAIL) << which;
    EXPECT_EQ(moniker, nullptr);
  }
  IOleContainer* container = reinterpret_cast<IOleContainer*>(cell);
  EXPECT_EQ(cell->GetContainer(&container), E_NOTIMPL);
  EXPECT_EQ(container, nullptr);
  cell->Release();
}

TEST_F(ObjectTest, SetupListsTheObjectAndTakesTheServersExtentAsItsAbsoluteValue) {
  auto* fake = new FakeObject();
  CCONTAINERCELL* cell = Embed(fake);
  EXPECT_EQ(cell->kind, OBJKIND_EMBEDDED);
  EXPECT_EQ(CountTableObjects(), 1);
  EXPECT_EQ(CheckObjectList(table), nullptr);
  // 2540 HIMETRIC is one inch, -1270 half an inch taken positive, in pixels times the pixel size.
  const int dpiX = mapping.logPixelsX, dpiY = mapping.logPixelsY;
  EXPECT_EQ(cell->placement.width, dpiX * mapping.pixelWidth);
  EXPECT_EQ(cell->placement.height, (dpiY / 2) * mapping.pixelHeight);
  EXPECT_EQ(cell->adviseConnection, 7u);
  EXPECT_NE(fake->site, nullptr);
  EXPECT_NE(fake->viewSink, nullptr);
  // The host names: the module's caption and the table's title upper-cased.
  bool named = false;
  for (const auto& call : fake->calls) named = named || call.rfind("SetHostNames ", 0) == 0;
  EXPECT_TRUE(named);
  DestroyAllObjects();
}

TEST_F(ObjectTest, RemovalOrderIsSeenByTheServer) {
  auto* fake = new FakeObject();
  fake->AddRef();  // the test keeps the fake to read its log
  CCONTAINERCELL* cell = Embed(fake);
  fake->calls.clear();
  DestroyEmbeddedObject(cell);
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"SetAdvise(null)", "Unadvise 7", "SetClientSite(null)", "Close 1"}));
  EXPECT_EQ(fake->site, nullptr);
  EXPECT_EQ(fake->sink, nullptr);
  EXPECT_EQ(fake->viewSink, nullptr);
  EXPECT_EQ(fake->refs, 1u);  // only the test's
  EXPECT_EQ(objectState.liveRecords, 0u);
  fake->Release();
}

TEST_F(ObjectTest, ASiteReleasedLateKeepsTheRecordValidUntilThen) {
  auto* fake = new FakeObject();
  fake->AddRef();
  fake->keepSiteLate = true;
  CCONTAINERCELL* cell = Embed(fake);
  DestroyEmbeddedObject(cell);
  EXPECT_EQ(CountTableObjects(), 0);
  EXPECT_EQ(CheckObjectList(table), nullptr);
  EXPECT_EQ(objectState.liveRecords, 1u);  // the server still holds the site
  // The server calls its site late: the record answers without touching the table.
  fake->lateSite->OnShowWindow(TRUE);
  EXPECT_EQ(fake->lateSite->SaveObject(), S_OK);
  fake->ReleaseLateSite();
  EXPECT_EQ(objectState.liveRecords, 0u);
  fake->Release();
}

TEST_F(ObjectTest, ADataProvidersCloseRemovesItOnlyAfterTheCallReturns) {
  auto* fake = new FakeObject();
  fake->AddRef();
  fake->clsid = CLSID_DataProvider;
  fake->text = "10\t20\r\nname\t2.5\r\n";
  table->cursorColumn = 2;
  table->cursorRow = 3;
  CCONTAINERCELL* cell = Embed(fake);
  EXPECT_EQ(cell->SaveObject(), S_OK);  // the server saves: the text is fetched
  EXPECT_NE(cell->providerText, 0);
  fake->sink->OnClose();
  // Still there while the server's call runs.
  EXPECT_EQ(CountTableObjects(), 1);
  EXPECT_EQ(CheckObjectList(table), nullptr);
  Pump();
  EXPECT_EQ(CountTableObjects(), 0);
  EXPECT_EQ(Number(2, 3), 10);
  EXPECT_EQ(Number(3, 3), 20);
  EXPECT_EQ(Text(2, 4), "name");
  EXPECT_EQ(Number(3, 4), 2.5);
  EXPECT_EQ(objectState.liveRecords, 0u);
  fake->Release();
}

TEST_F(ObjectTest, ACloseSentFromInsideTheRemovalsCloseDoesNotRemoveTwice) {
  auto* fake = new FakeObject();
  fake->clsid = CLSID_DataProvider;
  fake->onCloseInClose = true;
  CCONTAINERCELL* cell = Embed(fake);
  DestroyEmbeddedObject(cell);
  Pump();
  EXPECT_EQ(CountTableObjects(), 0);
}

TEST_F(ObjectTest, AnOnCloseThatArrivesAfterTheTableWentIsDropped) {
  auto* fake = new FakeObject();
  fake->clsid = CLSID_DataProvider;
  fake->text = "1";
  CCONTAINERCELL* cell = Embed(fake);
  cell->SaveObject();
  fake->sink->OnClose();
  DestroyAllObjects();  // the table goes before the posted removal runs
  Pump();
  EXPECT_EQ(GetCellValueView(1, 1).stored, VALUE_EMPTY);
}

// Objects removed in every order of the list: the list stays sound after each removal.
TEST_F(ObjectTest, RemovalInEveryOrderKeepsTheListSound) {
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& order : orders) {
    CCONTAINERCELL* cells[3];
    for (auto& c : cells) c = Embed(new FakeObject());
    SelectEmbeddedObject(true, cells[1]);  // the selected one moves to the top
    EXPECT_EQ(table->objectListTail, cells[1]);
    for (int index : order) {
      DestroyEmbeddedObject(cells[index]);
      ASSERT_EQ(CheckObjectList(table), nullptr);
    }
    EXPECT_EQ(table->objects, nullptr);
    EXPECT_EQ(table->objectListTail, nullptr);
    EXPECT_EQ(table->selectedObject, nullptr);
  }
}

TEST_F(ObjectTest, AStaticPictureAndAServerNoOneListsOnlyBeep) {
  auto* fake = new FakeObject();
  fake->AddRef();
  CCONTAINERCELL* cell = Embed(fake, OBJF_FOREIGN);
  const std::size_t beeps = GetMessageBeepRecords().size();
  DoObjectVerb(cell, OLEIVERB_PRIMARY);  // no library registered for its class: nothing runs
  EXPECT_EQ(GetMessageBeepRecords().size(), beeps + 1);
  cell->kind = OBJKIND_STATIC;
  DoObjectVerb(cell, OLEIVERB_PRIMARY);
  EXPECT_EQ(GetMessageBeepRecords().size(), beeps + 2);
  for (const auto& call : fake->calls) EXPECT_NE(call.rfind("DoVerb", 0), 0u) << call;
  DestroyAllObjects();
  fake->Release();
}

TEST_F(ObjectTest, AnObjectMadeHereRunsItsVerbWithoutAQuestion) {
  auto* fake = new FakeObject();
  fake->AddRef();
  CCONTAINERCELL* cell = Embed(fake);
  const std::size_t boxes = GetMessageBoxRecords().size();
  DoObjectVerb(cell, OLEIVERB_PRIMARY);
  EXPECT_EQ(GetMessageBoxRecords().size(), boxes);
  bool ran = false;
  for (const auto& call : fake->calls) ran = ran || call == "DoVerb 0";
  EXPECT_TRUE(ran);
  DestroyAllObjects();
  fake->Release();
}

}  // namespace

namespace {

// The fake's class as the registration database names it.
constexpr const char* kShapeRegistration =
    "REGEDIT\n"
    "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-0102-030405060708} = Captioned Shape\n"
    "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-0102-030405060708}\\InprocServer = /opt/shapes/libshape.so\n";

class ServerQuestionTest : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    ParseRegistrationText(kShapeRegistration, static_cast<DWORD>(std::strlen(kShapeRegistration)));
  }
  static int Verbs(const FakeObject* fake) {
    int count = 0;
    for (const auto& call : fake->calls) count += call.rfind("DoVerb", 0) == 0 ? 1 : 0;
    return count;
  }
};

TEST_F(ServerQuestionTest, AnObjectFromOutsideAsksOnceNamingTheServerAndRefusedOnlyBeeps) {
  auto* fake = new FakeObject();
  fake->AddRef();
  CCONTAINERCELL* cell = Embed(fake, OBJF_FOREIGN);
  const std::size_t boxes = GetMessageBoxRecords().size();
  const std::size_t beeps = GetMessageBeepRecords().size();
  ScriptPressButton(nullptr, IDNO);
  DoObjectVerb(cell, OLEIVERB_PRIMARY);
  ASSERT_EQ(GetMessageBoxRecords().size(), boxes + 1);
  const std::string& question = GetMessageBoxRecords().back().text;
  EXPECT_NE(question.find("Captioned Shape"), std::string::npos) << question;
  EXPECT_NE(question.find("/opt/shapes/libshape.so"), std::string::npos) << question;
  EXPECT_EQ(Verbs(fake), 0);
  EXPECT_EQ(GetMessageBeepRecords().size(), beeps + 1);
  DoObjectVerb(cell, OLEIVERB_OPEN);  // the answer is kept for this server and table
  EXPECT_EQ(GetMessageBoxRecords().size(), boxes + 1);
  EXPECT_EQ(Verbs(fake), 0);
  DestroyAllObjects();
  fake->Release();
}

TEST_F(ServerQuestionTest, AnsweredYesTheServerRunsWithoutAskingAgain) {
  auto* fake = new FakeObject();
  fake->AddRef();
  auto* other = new FakeObject();  // another object of the same server
  other->AddRef();
  CCONTAINERCELL* cell = Embed(fake, OBJF_FOREIGN);
  CCONTAINERCELL* second = Embed(other, OBJF_FOREIGN);
  const std::size_t boxes = GetMessageBoxRecords().size();
  ScriptPressButton(nullptr, IDYES);
  DoObjectVerb(cell, OLEIVERB_PRIMARY);
  EXPECT_EQ(GetMessageBoxRecords().size(), boxes + 1);
  EXPECT_EQ(Verbs(fake), 1);
  DoObjectVerb(second, OLEIVERB_PRIMARY);
  EXPECT_EQ(GetMessageBoxRecords().size(), boxes + 1);
  EXPECT_EQ(Verbs(other), 1);
  DestroyAllObjects();
  fake->Release();
  other->Release();
}

}  // namespace
