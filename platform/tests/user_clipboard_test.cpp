// The clipboard: opening, owners, the order of formats, promised data rendered on demand and when
// the owner goes, the handles it owns, and the bridge to the desktop's clipboard.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/catch.h"
#include "platform/kernel/memory.h"
#include "platform/tests/user_logwindow_test.h"
#include "platform/windows.h"

namespace {

HGLOBAL TextBlock(const char* text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(std::strlen(text) + 1));
  std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
  GlobalUnlock(block);
  return block;
}

std::string TextOf(HANDLE block) {
  if (block == 0) return "<none>";
  std::string text = static_cast<const char*>(GlobalLock(block));
  GlobalUnlock(block);
  return text;
}

// The formats an owner renders when asked (format -> text), and what it was asked.
struct Renderer {
  CATCHBUF* throwOnRenderAll = nullptr;  // WM_RENDERALLFORMATS Throws to it
  std::vector<std::pair<UINT, std::string>> texts;
  std::vector<UINT> asked;      // WM_RENDERFORMAT formats
  int renderAll = 0;            // WM_RENDERALLFORMATS received
  int destroyClipboard = 0;     // WM_DESTROYCLIPBOARD received
  bool emptyOnRenderAll = false;  // as the sheet's table window does: open, empty, close
};
Renderer renderer;

void RenderOne(UINT format) {
  for (const auto& [each, text] : renderer.texts) {
    if (each == format) SetClipboardData(format, TextBlock(text.c_str()));
  }
}

LRESULT RendererProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_RENDERFORMAT:
      renderer.asked.push_back(wParam);
      RenderOne(wParam);
      return 0;
    case WM_RENDERALLFORMATS:
      ++renderer.renderAll;
      if (renderer.throwOnRenderAll != nullptr) {
        SetClipboardData(CF_TEXT, TextBlock("half"));
        Throw(renderer.throwOnRenderAll, 3);
      }
      if (renderer.emptyOnRenderAll) {
        if (OpenClipboard(hwnd)) {
          EmptyClipboard();
          CloseClipboard();
        }
        return 0;
      }
      for (const auto& [format, text] : renderer.texts) RenderOne(format);
      return 0;
    case WM_DESTROYCLIPBOARD: ++renderer.destroyClipboard; return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

class ClipboardTest : public LoggingWindowTest {
 protected:
  void SetUp() override {
    LoggingWindowTest::SetUp();
    renderer = Renderer{};
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = RendererProc;
    windowClass.hInstance = 1;
    windowClass.lpszClassName = "Renderer";
    RegisterClass(&windowClass);
    owner = CreateWindow("Renderer", "owner", WS_OVERLAPPED, 0, 0, 50, 50, 0, 0, 1, nullptr);
    other = MakeTopWindow("other");
  }
  // The owner empties the clipboard and sets the formats (0 handles: promised).
  void OwnerSets(const std::vector<std::pair<UINT, HANDLE>>& formats) {
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    for (const auto& [format, data] : formats) SetClipboardData(format, data);
    ASSERT_TRUE(CloseClipboard());
  }
  HWND owner = 0;
  HWND other = 0;
};

TEST_F(ClipboardTest, OneWindowAtATimeHasItOpenAndOnlyThenActsOnIt) {
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_TEXT, 0), 0);
  EXPECT_EQ(GetClipboardData(CF_TEXT), 0);
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(owner));
  EXPECT_EQ(GetOpenClipboardWindow(), owner);
  EXPECT_FALSE(OpenClipboard(other));  // refused while the owner has it open
  EXPECT_FALSE(OpenClipboard(0));
  EXPECT_TRUE(OpenClipboard(owner));   // the same window again
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetOpenClipboardWindow(), 0);
  EXPECT_TRUE(OpenClipboard(other));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(OpenClipboard(0xBEEF));  // no such window
  // A window destroyed with the clipboard open closes it.
  ASSERT_TRUE(OpenClipboard(other));
  DestroyWindow(other);
  EXPECT_TRUE(OpenClipboard(owner));
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, FormatsAreEnumeratedInTheOrderSetAndKeepTheirPlaceWhenSetAgain) {
  const UINT cells = RegisterClipboardFormat("Sheet Cells");
  HGLOBAL first = TextBlock("one");
  OwnerSets({{cells, TextBlock("native")}, {CF_TEXT, first}, {CF_METAFILEPICT, 0}, {CF_DIB, TextBlock("dib")}});
  ASSERT_TRUE(OpenClipboard(owner));
  HGLOBAL second = TextBlock("two");
  EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
  EXPECT_EQ(GetClipboardData(CF_TEXT), second);
  EXPECT_EQ(GlobalSize(first), 0u);  // the replaced handle was freed
  std::vector<UINT> order;
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) order.push_back(format);
  EXPECT_EQ(order, (std::vector<UINT>{cells, CF_TEXT, CF_METAFILEPICT, CF_DIB}));
  EXPECT_EQ(EnumClipboardFormats(CF_BITMAP), 0u);  // not held: no successor
  EXPECT_EQ(TextOf(GetClipboardData(CF_TEXT)), "two");
  CloseClipboard();
  EXPECT_EQ(EnumClipboardFormats(0), 0u);  // closed
  EXPECT_EQ(CountClipboardFormats(), 4);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_METAFILEPICT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_EQ(GetClipboardOwner(), owner);
  char name[32];
  EXPECT_EQ(GetClipboardFormatName(cells, name, sizeof name), 11);
  EXPECT_STREQ(name, "Sheet Cells");
  EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);
}

TEST_F(ClipboardTest, PromisedFormatsAreRenderedOnDemandOncePerFormat) {
  const UINT cells = RegisterClipboardFormat("Sheet Cells");
  const UINT never = RegisterClipboardFormat("Never Rendered");
  renderer.texts = {{CF_TEXT, "1\t2"}, {cells, "native"}};
  OwnerSets({{CF_TEXT, 0}, {cells, 0}, {never, 0}});
  ASSERT_TRUE(OpenClipboard(other));
  EXPECT_TRUE(renderer.asked.empty());  // nothing rendered before it is asked for
  EXPECT_EQ(TextOf(GetClipboardData(CF_TEXT)), "1\t2");
  EXPECT_EQ(TextOf(GetClipboardData(CF_TEXT)), "1\t2");
  EXPECT_EQ(GetClipboardData(never), 0);  // the owner did not render it
  EXPECT_EQ(GetClipboardData(never), 0);
  EXPECT_EQ(TextOf(GetClipboardData(cells)), "native");
  CloseClipboard();
  EXPECT_EQ(renderer.asked, (std::vector<UINT>{CF_TEXT, never, cells}));
  // Emptying tells the owner its data is gone and makes the emptying window the owner.
  ASSERT_TRUE(OpenClipboard(other));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(renderer.destroyClipboard, 1);
  EXPECT_EQ(GetClipboardOwner(), other);
  EXPECT_EQ(CountClipboardFormats(), 0);
}

TEST_F(ClipboardTest, TheOwnerRendersWhatItPromisedWhenItIsDestroyed) {
  const UINT cells = RegisterClipboardFormat("Sheet Cells");
  renderer.texts = {{CF_TEXT, "kept"}};
  OwnerSets({{cells, 0}, {CF_TEXT, 0}, {CF_DIB, TextBlock("dib")}});
  DestroyWindow(owner);
  EXPECT_EQ(renderer.renderAll, 1);
  EXPECT_EQ(GetClipboardOwner(), 0);
  EXPECT_FALSE(IsClipboardFormatAvailable(cells));  // promised and not rendered: dropped
  ASSERT_TRUE(OpenClipboard(other));
  EXPECT_EQ(TextOf(GetClipboardData(CF_TEXT)), "kept");
  EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), CF_DIB);
  EmptyClipboard();  // no owner: nobody to tell
  CloseClipboard();
  EXPECT_TRUE(renderer.asked.empty());

  // An owner that empties the clipboard in WM_RENDERALLFORMATS (open, empty, close) leaves it empty.
  owner = CreateWindow("Renderer", "owner", WS_OVERLAPPED, 0, 0, 50, 50, 0, 0, 1, nullptr);
  renderer = Renderer{};
  renderer.emptyOnRenderAll = true;
  OwnerSets({{cells, 0}});
  DestroyWindow(owner);
  EXPECT_EQ(renderer.renderAll, 1);
  EXPECT_EQ(renderer.destroyClipboard, 1);
  EXPECT_EQ(CountClipboardFormats(), 0);

  // Nothing promised: no WM_RENDERALLFORMATS.
  owner = CreateWindow("Renderer", "owner", WS_OVERLAPPED, 0, 0, 50, 50, 0, 0, 1, nullptr);
  renderer = Renderer{};
  OwnerSets({{CF_TEXT, TextBlock("done")}});
  DestroyWindow(owner);
  EXPECT_EQ(renderer.renderAll, 0);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(ClipboardTest, AThrowOutOfTheOwnersLastRenderingLeavesNothingHalfDone) {
  const UINT cells = RegisterClipboardFormat("Sheet Cells");
  OwnerSets({{cells, 0}, {CF_DIB, TextBlock("dib")}});
  CATCHBUF target;
  renderer.throwOnRenderAll = &target;
  EXPECT_EQ(Catch(target, [&] { DestroyWindow(owner); }), 3);
  EXPECT_FALSE(IsWindow(owner));
  EXPECT_EQ(CheckUserState(), nullptr);
  EXPECT_EQ(GetClipboardOwner(), 0);
  EXPECT_FALSE(IsClipboardFormatAvailable(cells));  // the promise went with its owner
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));  // what it set before the Throw stays
  EXPECT_EQ(SetClipboardData(CF_DIB, 0), 0);  // no rendering runs on: the clipboard is closed again
  ASSERT_TRUE(OpenClipboard(other));
  EXPECT_EQ(CountClipboardFormats(), 2);
  CloseClipboard();
}

TEST_F(ClipboardTest, EmptyingFreesTheHandlesTheClipboardOwns) {
  HDC screen = GetDC(0);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
  ReleaseDC(0, screen);
  HDC recorder = CreateMetaFile(nullptr);
  MoveTo(recorder, 0, 0);
  LineTo(recorder, 10, 10);
  HMETAFILE metafile = CloseMetaFile(recorder);
  HGLOBAL picture = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
  auto* pict = static_cast<METAFILEPICT*>(GlobalLock(picture));
  *pict = METAFILEPICT{MM_ANISOTROPIC, 100, 100, metafile};
  GlobalUnlock(picture);
  HGLOBAL text = TextBlock("text");
  HGLOBAL dib = TextBlock("dib");
  OwnerSets({{CF_TEXT, text}, {CF_BITMAP, bitmap}, {CF_METAFILEPICT, picture}, {CF_DIB, dib}});
  BITMAP info{};
  ASSERT_NE(GetObject(bitmap, sizeof info, &info), 0);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(GlobalSize(text), 0u);
  EXPECT_EQ(GlobalSize(dib), 0u);
  EXPECT_EQ(GlobalSize(picture), 0u);
  EXPECT_EQ(GetObject(bitmap, sizeof info, &info), 0);
  HDC target = CreateCompatibleDC(0);
  EXPECT_FALSE(PlayMetaFile(target, metafile));
  DeleteDC(target);
}

// The desktop side of a bridge: what it was offered and what it holds.
struct Desktop {
  int offers = 0;
  std::string offered;  // GetClipboardTextForDesktop at the last offer
  bool offeredAny = false;
  int fetches = 0;
  bool hasText = false;
  std::string text;
};

void Offer(void* context) {
  auto* desktop = static_cast<Desktop*>(context);
  ++desktop->offers;
  desktop->offeredAny = GetClipboardTextForDesktop(desktop->offered);
}

bool Fetch(std::string& cp1252, void* context) {
  auto* desktop = static_cast<Desktop*>(context);
  ++desktop->fetches;
  if (!desktop->hasText) return false;
  cp1252 = desktop->text;
  return true;
}

TEST_F(ClipboardTest, TheBridgeIsOfferedTextChangesAndFetchesTextWhenNoneIsHeld) {
  Desktop desktop;
  ClipboardBridge bridge{Offer, Fetch, &desktop};
  SetClipboardBridge(&bridge);
  // Text from the desktop while the clipboard holds none.
  desktop.hasText = true;
  desktop.text = "from \xE4lsewhere";
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(other));
  int fetched = desktop.fetches;
  HANDLE text = GetClipboardData(CF_TEXT);
  EXPECT_EQ(TextOf(text), "from \xE4lsewhere");
  EXPECT_EQ(GetClipboardData(CF_TEXT), text);  // once per opening: the first handle stays good
  EXPECT_EQ(desktop.fetches, fetched + 1);
  EXPECT_EQ(CountClipboardFormats(), 0);
  CloseClipboard();
  EXPECT_EQ(GlobalSize(text), 0u);  // freed with the closing
  EXPECT_EQ(desktop.offers, 0);  // nothing changed
  desktop.hasText = false;
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

  // A promised CF_TEXT set here is offered at the close and rendered when the desktop reads it.
  renderer.texts = {{CF_TEXT, "A1"}};
  OwnerSets({{CF_TEXT, 0}});
  EXPECT_EQ(desktop.offers, 1);
  EXPECT_TRUE(desktop.offeredAny);
  EXPECT_EQ(desktop.offered, "A1");
  EXPECT_EQ(renderer.asked, (std::vector<UINT>{CF_TEXT}));
  int fetches = desktop.fetches;
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(desktop.fetches, fetches);  // held here: the desktop is not asked

  // A session without text changes offers nothing; emptying the text away offers its loss.
  ASSERT_TRUE(OpenClipboard(owner));
  SetClipboardData(CF_DIB, TextBlock("dib"));
  CloseClipboard();
  EXPECT_EQ(desktop.offers, 1);
  OwnerSets({{CF_DIB, TextBlock("dib")}});
  EXPECT_EQ(desktop.offers, 2);
  EXPECT_FALSE(desktop.offeredAny);

  SetClipboardBridge(nullptr);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

}  // namespace
