// Objects of the sample server on a table: a new captioned shape inserted, saved with the table
// (its record 46 image is a compound file with the shape's class and "CONTENTS", read by
// python3-olefile), the table reopened with the object drawn from its cache and its server asked
// for before it runs, a removal undone into an object stream, and a server that releases its site
// late.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/mapping.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "exchange/files/tablefile.h"
#include "exchange/ole/commands.h"
#include "exchange/ole/drawing.h"
#include "exchange/ole/droptarget.h"
#include "exchange/ole/sheetobject.h"
#include "exchange/ole/transfer.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/tests/peer.h"
#include "exchange/ole/verbs.h"
#include "oleserver/shapeserver.h"
#include "platform/user/script.h"
#include "sheetui/tests/sheet_fixture.h"
#include "sheetui/undo.h"

namespace {

class ShapeTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    ReloadRegistrationDatabase();
    ASSERT_TRUE(MergeRegistrationFile(QMX_SHAPE_SERVER_REG));
  }
  void TearDown() override {
    SheetTest::TearDown();
    EXPECT_EQ(objectState.liveRecords, 0u);
  }

  // A new shape at the cursor, as Insert Object makes one; its server's window closed again.
  CCONTAINERCELL* InsertShape() {
    auto* cell = new CCONTAINERCELL();
    cell->AddRef();
    FORMATETC format{0, nullptr, DVASPECT_CONTENT, -1, TYMED_NULL};
    if (CreateEmbeddedObject(OBJCREATE_NEW, &CLSID_QmxShape, &format, 0, false, nullptr, cell) == 0) {
      cell->Release();
      return nullptr;
    }
    CloseServerWindows();
    return cell;
  }
  static void CloseServerWindows() {
    while (HWND window = FindWindow(kShapeWindowClass, nullptr)) DestroyWindow(window);
    Pump();
  }
};

TEST_F(ShapeTest, ANewShapeIsSavedWithTheTableAsACompoundFileOfItsClass) {
  table->cursorColumn = 2;
  table->cursorRow = 3;
  CCONTAINERCELL* cell = InsertShape();
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->kind, OBJKIND_EMBEDDED);
  EXPECT_EQ(cell->placement.anchorColumn, 2);
  EXPECT_EQ(cell->placement.anchorRow, 3);
  EXPECT_GT(cell->placement.width, 0);
  EXPECT_EQ(table->selectedObject, cell);
  ASSERT_EQ(SaveTableFile(tableWindow, "C:\\SHAPES.TBL"), 1);
  const std::string python = OlefilePython();
  if (python.empty()) {
    std::printf("python3-olefile is not installed: the object's image is not checked by it\n");
  } else {
    // The records are walked as any reader walks them; record 46 carries its u32 image size.
    const std::string script = folder.Write("image.py",
        "import olefile, struct, sys, io\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "at = 0\n"
        "while at + 4 <= len(data):\n"
        "    code, length = struct.unpack_from('<HH', data, at)\n"
        "    if code == 46:\n"
        "        size = struct.unpack_from('<I', data, at + 38)[0]\n"
        "        image = data[at + 42:at + 42 + size]\n"
        "        ole = olefile.OleFileIO(io.BytesIO(image))\n"
        "        assert ole.root.clsid == '3D9A7C40-5B12-11C3-9F3D-6E2A18C4D0B7', ole.root.clsid\n"
        "        assert ole.exists('CONTENTS'), ole.listdir()\n"
        "        print('object ok')\n"
        "        sys.exit(0)\n"
        "    if code == 0: break\n"
        "    at += 4 + length\n"
        "sys.exit(3)\n");
    const std::string command = python + " " + script + " " + folder.File("SHAPES.TBL");
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  DestroyAllObjects();
}

TEST_F(ShapeTest, AReopenedTableDrawsTheShapeAndAsksBeforeItsServerRuns) {
  CCONTAINERCELL* cell = InsertShape();
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(SaveTableFile(tableWindow, "C:\\AGAIN.TBL"), 1);
  DestroyAllObjects();
  ASSERT_EQ(OpenTableFile(tableWindow, "C:\\AGAIN.TBL"), 1);
  SelectTable(tableWindow);
  table = tables.currentTable;
  ASSERT_EQ(CountTableObjects(), 1);
  auto* loaded = static_cast<CCONTAINERCELL*>(table->objects);
  EXPECT_NE(loaded->flags & OBJF_FOREIGN, 0u);
  // Drawn from the picture in its storage: no question for that.
  const std::size_t boxes = GetMessageBoxRecords().size();
  InvalidateRect(table->gridWindow, nullptr, TRUE);
  UpdateWindow(table->gridWindow);
  EXPECT_EQ(GetMessageBoxRecords().size(), boxes);
  // Its verb asks first; refused, the shape stays a picture and nothing runs.
  ScriptPressButton(nullptr, IDNO);
  DoObjectVerb(loaded, OLEIVERB_PRIMARY);
  EXPECT_EQ(GetMessageBoxRecords().size(), boxes + 1);
  EXPECT_EQ(FindWindow(kShapeWindowClass, nullptr), 0);
  DestroyAllObjects();
}

TEST_F(ShapeTest, RemovingTheSelectedShapeRecordsItsUndoStep) {
  CCONTAINERCELL* cell = InsertShape();
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(IsObjectSelected(cell));
  ASSERT_EQ(RemoveSelectedObject(false), 1);
  EXPECT_EQ(table->undoState.undoKind, 18);
  EXPECT_EQ(table->undoState.undoRangeKind, SEL_OBJECT);
  EXPECT_NE(table->undoState.undoBlock, 0);
  EXPECT_EQ(CountTableObjects(), 0);
  EXPECT_EQ(RemoveSelectedObject(true), 0) << "nothing selected any more";
}

TEST_F(ShapeTest, UndoOfARemovalBringsTheShapeBackWhereItWas) {
  CCONTAINERCELL* cell = InsertShape();
  ASSERT_NE(cell, nullptr);
  const ObjectPlacement before = cell->placement;
  ASSERT_EQ(RemoveSelectedObject(false), 1);
  ASSERT_EQ(CountTableObjects(), 0);
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  ASSERT_EQ(CountTableObjects(), 1);
  const auto* back = static_cast<CCONTAINERCELL*>(table->objects);
  EXPECT_EQ(back->placement.anchorColumn, before.anchorColumn);
  EXPECT_EQ(back->placement.anchorRow, before.anchorRow);
  EXPECT_EQ(back->placement.offsetX, before.offsetX);
  EXPECT_EQ(back->placement.offsetY, before.offsetY);
  EXPECT_EQ(back->placement.width, before.width);
  EXPECT_EQ(back->placement.height, before.height);
  EXPECT_EQ(table->undoState.undoKind, UNDO_NONE) << "the step is used up";
  DestroyAllObjects();
}

TEST_F(ShapeTest, AServerThatReleasesItsSiteLateLeavesNothingBehind) {
  WriteProfileString(kShapeSettingsSection, "LateSiteRelease", "1");
  CCONTAINERCELL* cell = InsertShape();
  ASSERT_NE(cell, nullptr);
  DestroyEmbeddedObject(cell);
  EXPECT_EQ(CountTableObjects(), 0);
  EXPECT_EQ(CheckObjectList(table), nullptr);
  EXPECT_EQ(objectState.liveRecords, 1u) << "the server still holds the site";
  Pump();  // the server lets it go from the message loop
  EXPECT_EQ(objectState.liveRecords, 0u);
  WriteProfileString(kShapeSettingsSection, "LateSiteRelease", nullptr);
}

TEST_F(ShapeTest, ALinkDisplayNameBecomesAFileAndItemComposite) {
  // A 16-character file path, one separator, then the item.
  IMoniker* moniker = nullptr;
  ASSERT_EQ(MakeFileItemMoniker("C:\\DATA\\SHEETS.T!A1:B5", 16, &moniker), 1);
  ASSERT_NE(moniker, nullptr);
  IBindCtx* context = nullptr;
  ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
  LPSTR name = nullptr;
  ASSERT_EQ(moniker->GetDisplayName(context, nullptr, &name), S_OK);
  EXPECT_STREQ(name, "C:\\DATA\\SHEETS.T\\A1:B5");
  CoTaskMemFree(name);
  DWORD system = 0;
  moniker->IsSystemMoniker(&system);
  EXPECT_EQ(system, MKSYS_GENERICCOMPOSITE);
  moniker->Release();
  // A name exactly as long as its file part, and a file part past the end, give the file alone.
  for (ULONG length : {16ul, 500ul}) {
    ASSERT_EQ(MakeFileItemMoniker("C:\\DATA\\SHEETS.T", length, &moniker), 1);
    moniker->IsSystemMoniker(&system);
    EXPECT_EQ(system, MKSYS_FILEMONIKER) << length;
    moniker->Release();
  }
  context->Release();
}

}  // namespace

namespace {

TEST_F(ShapeTest, AQueryDocumentsTextLandsInTheCellsAndTheDocumentStays) {
  const std::string document = folder.Write("SALES.VKQ", "north\t12\r\nsouth\t30\r\n");
  table->cursorColumn = 2;
  table->cursorRow = 5;
  EXPECT_EQ(ImportDataProviderFile(frame, document.c_str()), 1);
  SelectTable(tableWindow);
  EXPECT_EQ(Text(2, 5), "north");
  EXPECT_EQ(Number(3, 5), 12);
  EXPECT_EQ(Text(2, 6), "south");
  EXPECT_EQ(Number(3, 6), 30);
  EXPECT_EQ(CountTableObjects(), 0) << "no object stays on the sheet";
  EXPECT_TRUE(std::filesystem::exists(document)) << "a provider document opened here is never deleted";
}

TEST_F(ShapeTest, ANewQueryLeavesNoTemporaryDocumentBehind) {
  const std::string temporary = folder.File("tmp");
  std::filesystem::create_directories(temporary);
  const char* saved = std::getenv("TMPDIR");
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  ImportDataProviderFile(frame, "*.vkq");
  if (saved != nullptr) setenv("TMPDIR", savedValue.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

}  // namespace

namespace {

std::vector<WORD> OfferedFormats(IDataObject* data) {
  std::vector<WORD> formats;
  IEnumFORMATETC* list = nullptr;
  if (data == nullptr || data->EnumFormatEtc(DATADIR_GET, &list) != S_OK || list == nullptr) return formats;
  FORMATETC f{};
  ULONG got = 0;
  while (list->Next(1, &f, &got) == S_OK && got == 1) formats.push_back(f.cfFormat);
  list->Release();
  return formats;
}

TEST_F(ShapeTest, ACopiedShapeOffersItsPictureThenABitmapAndWithoutAMetafileOnlyTheBitmap) {
  CCONTAINERCELL* cell = InsertShape();
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(CopyObjectToOleClipboard(), 1);
  IDataObject* data = GetTransferDataObject(CurrentOleState()->transfer);
  EXPECT_EQ(OfferedFormats(data), (std::vector<WORD>{CF_METAFILEPICT, CF_BITMAP}));
  FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
  STGMEDIUM medium{};
  ASSERT_EQ(data->GetData(&picture, &medium), S_OK);
  EXPECT_EQ(medium.tymed, TYMED_MFPICT);
  EXPECT_NE(medium.hMetaFilePict, 0);
  ReleaseStgMedium(&medium);
  DestroyAllObjects();
  // The object went: the copy still renders from its object stream.
  medium = STGMEDIUM{};
  EXPECT_EQ(data->GetData(&picture, &medium), S_OK);
  ReleaseStgMedium(&medium);

  WriteProfileString(kShapeSettingsSection, "NoMetafile", "1");
  cell = InsertShape();
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(CopyObjectToOleClipboard(), 1);
  data = GetTransferDataObject(CurrentOleState()->transfer);
  EXPECT_EQ(OfferedFormats(data), (std::vector<WORD>{CF_BITMAP}));
  WriteProfileString(kShapeSettingsSection, "NoMetafile", nullptr);
  OleSetClipboard(nullptr);
  DestroyAllObjects();
}

// The copy's bitmap is the shape drawn at its own size: its middle has the shape's fill, while
// the object lives and from the copy's object stream once it has gone.
TEST_F(ShapeTest, ACopiedShapesBitmapShowsTheShape) {
  constexpr COLORREF kShapeFill = RGB(0x40, 0x80, 0xC0);
  CCONTAINERCELL* cell = InsertShape();
  ASSERT_NE(cell, nullptr);
  const DWORD size = GetObjectSize(cell);
  ASSERT_EQ(CopyObjectToOleClipboard(), 1);
  IDataObject* data = GetTransferDataObject(CurrentOleState()->transfer);
  for (const bool objectGone : {false, true}) {
    SCOPED_TRACE(objectGone);
    if (objectGone) DestroyAllObjects();
    FORMATETC format{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&format, &medium), S_OK);
    EXPECT_EQ(medium.tymed, TYMED_GDI);
    ASSERT_NE(medium.hBitmap, 0);
    BITMAP info{};
    ASSERT_NE(GetObject(medium.hBitmap, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, LOWORD(size) / std::max<int>(mapping.pixelWidth, 1));
    EXPECT_EQ(info.bmHeight, HIWORD(size) / std::max<int>(mapping.pixelHeight, 1));
    const HDC dc = CreateCompatibleDC(0);
    const HGDIOBJ old = SelectObject(dc, medium.hBitmap);
    EXPECT_EQ(GetPixel(dc, info.bmWidth / 2, info.bmHeight * 3 / 4), kShapeFill);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseStgMedium(&medium);
  }
  OleSetClipboard(nullptr);
}

// Paste Special with a copied shape on the clipboard, as the user answers the dialog: the copy
// offers its picture and its bitmap; OK on either pastes it as a picture object of that format,
// Cancel pastes nothing.
TEST_F(ShapeTest, PasteSpecialOfACopiedShapePastesThePictureOrTheBitmapChosen) {
  struct Case {
    const char* name;
    int downs;  // Down presses in the list of entries
    int button;
    int objects;
    WORD format;  // of the object pasted
  };
  for (const Case& c : {Case{"picture", 0, IDOK, 2, CF_METAFILEPICT}, Case{"bitmap", 1, IDOK, 2, CF_BITMAP},
                        Case{"cancel", 0, IDCANCEL, 1, 0}}) {
    SCOPED_TRACE(c.name);
    CCONTAINERCELL* cell = InsertShape();
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(CopyObjectToOleClipboard(), 1);
    SelectEmbeddedObject(false, cell);
    ScriptCall([](void*) { SetFocus(GetDlgItem(FindWindow(nullptr, "Paste Special"), 204)); }, nullptr);
    for (int i = 0; i < c.downs; ++i) ScriptKey(VK_DOWN, 0);
    ScriptPressButton("Paste Special", c.button);
    EXPECT_EQ(HandleOleCommand(tableWindow, IDM_PASTE_SPECIAL), 1);
    EXPECT_EQ(CountScriptedActions(), 0);
    EXPECT_EQ(CountTableObjects(), c.objects);
    if (c.objects == 2) {
      const auto* pasted = static_cast<CCONTAINERCELL*>(table->objectListTail);
      EXPECT_EQ(pasted->kind, OBJKIND_STATIC);
      EXPECT_EQ(pasted->placement.formatEtc.cfFormat, c.format);
    }
    OleSetClipboard(nullptr);
    DestroyAllObjects();
  }
}

// The Links dialog over a table with a shape linked from a .SHP file, as the user answers it:
// Manual makes the link update on call only; Break Link leaves the picture as a static object.
TEST_F(ShapeTest, TheLinksDialogSetsALinkToManualOrBreaksIt) {
  const std::string file = folder.Write("PARTS.SHP", "[a]\ncaption=First\n");
  struct Case {
    const char* name;
    int button;
    WORD kind;      // of the object afterwards
    DWORD updates;  // the link's update option afterwards (linked objects)
  };
  for (const Case& c : {Case{"manual", 407, OBJKIND_LINKED, OLEUPDATE_ONCALL}, Case{"break", 405, OBJKIND_STATIC, 0}}) {
    SCOPED_TRACE(c.name);
    auto* cell = new CCONTAINERCELL();
    cell->AddRef();
    FORMATETC format{0, nullptr, DVASPECT_CONTENT, -1, TYMED_NULL};
    ASSERT_EQ(CreateEmbeddedObject(OBJCREATE_LINK_FILE, file.c_str(), &format, 0, false, nullptr, cell), 1);
    ASSERT_EQ(cell->kind, OBJKIND_LINKED);
    ScriptPressButton("Links", c.button);
    ScriptPressButton("Links", IDCANCEL);
    HandleOleCommand(tableWindow, IDM_LINKS);
    EXPECT_EQ(CountScriptedActions(), 0);
    ASSERT_EQ(CountTableObjects(), 1);
    EXPECT_EQ(cell->kind, c.kind);
    if (c.kind == OBJKIND_LINKED) {
      IOleLink* link = nullptr;
      ASSERT_EQ(cell->oleObject->QueryInterface(IID_IOleLink, reinterpret_cast<void**>(&link)), S_OK);
      DWORD updates = 0;
      EXPECT_EQ(link->GetUpdateOptions(&updates), S_OK);
      EXPECT_EQ(updates, c.updates);
      link->Release();
    }
    DestroyAllObjects();
  }
}

TEST_F(ShapeTest, ADroppedChartOfTheHostBecomesAPictureNotAnEmbeddedChart) {
  // The host's chart offers its data as any running object does.
  ILockBytes* bytes = nullptr;
  IStorage* storage = nullptr;
  ASSERT_EQ(CreateILockBytesOnHGlobal(0, TRUE, &bytes), S_OK);
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage), S_OK);
  IDataObject* chart = nullptr;
  ASSERT_EQ(OleCreate(CLSID_Plexgraph, IID_IDataObject, OLERENDER_DRAW, nullptr, nullptr, storage, reinterpret_cast<void**>(&chart)),
            S_OK);
  OleRun(chart);
  const POINT at{static_cast<std::int16_t>(table->rowHeaderWidth + 300), static_cast<std::int16_t>(table->columnHeaderHeight + 300)};
  ASSERT_EQ(CreateObjectAtPoint(chart, at), 1);
  ASSERT_EQ(CountTableObjects(), 1);
  EXPECT_EQ(static_cast<CCONTAINERCELL*>(table->objects)->kind, OBJKIND_STATIC);
  IOleObject* ole = nullptr;
  if (chart->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)) == S_OK) {
    ole->Close(OLECLOSE_NOSAVE);
    ole->Release();
  }
  chart->Release();
  storage->Release();
  bytes->Release();
  DestroyAllObjects();
  CloseServerWindows();
}

}  // namespace

namespace {

TEST_F(ShapeTest, InsertObjectFromTheMenuEmbedsANewShape) {
  ScriptChooseCommand("Chart", IDM_INSERT_OBJECT);
  ScriptPressButton("Insert Object", IDOK);  // "Create New" with the first insertable class
  Pump();
  CloseServerWindows();
  SelectTable(tableWindow);
  ASSERT_EQ(CountTableObjects(), 1);
  auto* cell = static_cast<CCONTAINERCELL*>(table->objects);
  EXPECT_EQ(cell->kind, OBJKIND_EMBEDDED);
  EXPECT_TRUE(IsObjectSelected(cell));
  DestroyAllObjects();
}

}  // namespace
