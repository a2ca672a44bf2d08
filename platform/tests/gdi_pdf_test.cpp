// The PDF printer: documents written as PDF files, read back with poppler's tools (pdfinfo,
// pdftotext, pdftoppm); the spooling escapes, the abort procedure and the failure paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/pdfdevice.h"
#include "platform/tests/test_folder.h"
#include "platform/windows.h"

namespace {

// Runs a shell command and gathers its standard output as raw bytes, since a rendered page is
// binary. The exit status is dropped: a command that cannot start or prints nothing gives an empty
// string, which the callers' checks then report.
std::string RunTool(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

// The shell's && chain gives 0 only when all three tools are found, so one missing tool counts as
// no poppler.
bool HavePoppler() { return std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1 && command -v pdftoppm >/dev/null 2>&1") == 0; }

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body, before the test creates a DC it would otherwise leave behind.
#define REQUIRE_POPPLER()                                                                     \
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext, pdftoppm) is not installed"

// One word of pdftotext -bbox: its page (from 1), text and box in points.
struct Word {
  int page;
  std::string text;
  double xMin, yMin, xMax, yMax;
};

// Walks the tool's markup once, taking whichever comes first of the next page tag and the next
// word tag. A page tag raises the counter, so a word carries the number of the page tags before
// it; a page without words still counts if a later one has some.
std::vector<Word> WordsOf(const std::string& pdf) {
  const std::string html = RunTool("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
  std::vector<Word> words;
  int page = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t pageAt = html.find("<page ", at);
    const std::size_t wordAt = html.find("<word ", at);
    // No word is left, so pages after the last word do not matter.
    if (wordAt == std::string::npos) break;
    if (pageAt != std::string::npos && pageAt < wordAt) {
      ++page;
      // One past the tag's start is enough to keep the next search from finding the same page
      // again.
      at = pageAt + 1;
      continue;
    }
    Word word{page, "", 0, 0, 0, 0};
    // Depends on the attributes standing in this order; a field that does not match keeps its 0.
    std::sscanf(html.c_str() + wordAt, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &word.xMin,
                &word.yMin, &word.xMax, &word.yMax);
    const std::size_t open = html.find('>', wordAt) + 1;
    word.text = html.substr(open, html.find("</word>", open) - open);
    words.push_back(word);
    at = open;
  }
  return words;
}

// The page rendered at 288 dpi as rows of RGB pixels (pdftoppm's PPM); At reads the centre of a
// point (a device pixel of the 72-dpi printer). Poppler smooths images scaled up less than 4 times.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  COLORREF At(int x, int y) const {
    // 288 dpi over 72 points per inch gives 4 pixels per point, and + 2 lands in the middle of
    // that 4 x 4 block. With a width of 2448, At(28, 48) reads row 194, column 114, which is byte
    // (194 * 2448 + 114) * 3 = 1425078. There is no range check: the caller makes sure the picture
    // was rendered.
    const std::size_t i =
        (static_cast<std::size_t>(4 * y + 2) * static_cast<std::size_t>(width) + static_cast<std::size_t>(4 * x + 2)) * 3;
    // char may be signed, so a sample of 255 would be -1 without the cast to BYTE.
    return RGB(static_cast<BYTE>(rgb[i]), static_cast<BYTE>(rgb[i + 1]), static_cast<BYTE>(rgb[i + 2]));
  }
};

// Antialiasing is off for text and shapes, so that pixels can be compared with exact colours. A
// failed or short rendering returns an empty picture of width 0.
Picture Render(const std::string& pdf, int page) {
  const std::string ppm = RunTool("pdftoppm -r 288 -aa no -aaVector no -f " + std::to_string(page) + " -l " +
                              std::to_string(page) + " '" + pdf + "' 2>/dev/null");
  Picture picture;
  std::istringstream in(ppm);
  std::string magic;
  int maximum = 0;
  in >> magic >> picture.width >> picture.height >> maximum;
  // Exactly one whitespace byte parts the header from the samples. The stream buffer iterators
  // then take the rest unformatted; reading with >> would drop samples that happen to equal a
  // space or a line feed.
  in.get();
  picture.rgb.assign(std::istreambuf_iterator<char>(in), {});
  if (magic != "P6" || picture.rgb.size() < static_cast<std::size_t>(picture.width * picture.height * 3)) picture = {};
  return picture;
}

class PdfPrinterTest : public ::testing::Test {
 protected:
  // Settings and drive C: both live in the test's own folder, so C:\OUT in the printer's
  // configuration and drive.File("OUT") are the same directory.
  void SetUp() override {
    ResetPlatformForTests();
    SetSettingsFolder(drive.path.c_str());
    SetDriveRoot('C', drive.path.c_str());
    std::filesystem::create_directory(drive.File("OUT"));
    PrinterConfig config;
    // At 72 dpi a device pixel is one point, so device coordinates plus the offset can be compared
    // directly with PDF coordinates.
    config.dpiX = config.dpiY = 72;
    config.pageWidth = 612;
    config.pageHeight = 792;
    // The margins are even: 18 + 576 + 18 = 612 across and 18 + 756 + 18 = 792 down.
    config.offsetX = config.offsetY = 18;
    config.printableWidth = 576;
    config.printableHeight = 756;
    config.bitsPixel = 32;
    config.faces = {};
    config.pdfFolder = "C:\\OUT";
    ConfigurePrinter("Paper", config);
  }
  // GDI's state is checked before the reset, while it is still as the test left it.
  void TearDown() override {
    if (const char* broken = CheckGdiState(); broken != nullptr) ADD_FAILURE() << broken;
    ResetPlatformForTests();
  }
  // The caller owns the DC and ends it with DeleteDC.
  HDC Printer() { return CreateDC("PDF", "Paper", "FILE:", nullptr); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(drive.File("OUT"))) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified. Sorted by bytes, "Report (2).pdf" comes before "Report.pdf",
    // because a space is less than a dot.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Out(const std::string& name) const { return drive.File("OUT/" + name); }
  TestFolder drive;
};

// The length passed leaves out the terminating zero. The result is STARTDOC's own: 1 in the tests
// where it succeeds, SP_ERROR where it is made to fail.
int Start(HDC dc, const char* title) { return Escape(dc, STARTDOC, static_cast<int>(std::strlen(title)), title, nullptr); }

TEST_F(PdfPrinterTest, EachDocumentIsOnePdfWhoseTextStaysTextAtItsPlace) {
  REQUIRE_POPPLER();
  HDC dc = Printer();
  ASSERT_NE(dc, 0);
  // A negative height asks for the character height without internal leading: 24 pixels, here 24
  // points.
  HFONT font = CreateFont(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  ASSERT_EQ(Start(dc, "Report"), 1);
  TextOut(dc, 100, 100, "Hello", 5);
  // Measured while the font is still selected, since the extent depends on it; the low word is the
  // width.
  const int helloWidth = static_cast<int>(LOWORD(GetTextExtent(dc, "Hello", 5)));
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
  // The count is in bytes: 3 + 1 for the accented word, 1 for the space, 4 for "page". The space
  // also ends the hex escape, which would otherwise go on through any hex digits after it.
  TextOut(dc, 0, 0, "Caf\xE9 page", 9);  // Windows-1252 e acute
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
  EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
  // The same title again is taken: " (2)".
  ASSERT_EQ(Start(dc, "Report"), 1);
  TextOut(dc, 0, 0, "Second", 6);
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
  EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);

  EXPECT_EQ(Files(), (std::vector<std::string>{"Report (2).pdf", "Report.pdf"}));
  const std::string info = RunTool("pdfinfo '" + Out("Report.pdf") + "'");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       612 x 792 pts"), std::string::npos) << info;
  const std::vector<Word> words = WordsOf(Out("Report.pdf"));
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].page, 1);
  EXPECT_EQ(words[0].text, "Hello");
  // Device (0, 0) is the printable offset (18 pt); the word spans GDI's advances.
  EXPECT_NEAR(words[0].xMin, 118, 1.5);
  // 118 is x = 100 plus the offset of 18; the right edge adds the width GDI measured, so the PDF
  // may not space the letters differently.
  EXPECT_NEAR(words[0].xMax, 118 + helloWidth, 1.5);
  EXPECT_GT(words[0].yMin, 118 - 1.0);
  EXPECT_LT(words[0].yMax, 118 + 24 * 1.25);  // the font's ascent and descent
  EXPECT_EQ(words[1].page, 2);
  // The single byte E9 comes back as the two UTF-8 bytes C3 A9, which shows that the PDF maps its
  // characters to Unicode.
  EXPECT_EQ(words[1].text, "Caf\xC3\xA9");
  EXPECT_EQ(words[2].text, "page");
  EXPECT_EQ(WordsOf(Out("Report (2).pdf")).at(0).text, "Second");
}

TEST_F(PdfPrinterTest, PensBrushesAndBlitsPaintThePage) {
  REQUIRE_POPPLER();
  HDC dc = Printer();
  ASSERT_EQ(Start(dc, "Shapes"), 1);
  // A solid black rectangle frame with a light grey inside, at device (10, 10) - (50, 50).
  HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
  // Only this first SelectObject returns the DC's original brush; the later one returns the grey
  // brush, so this is the value to restore before the brushes are deleted.
  HGDIOBJ oldBrush = SelectObject(dc, grey);
  Rectangle(dc, 10, 10, 50, 50);
  // A horizontal hatch in red over (100, 10) - (140, 50) with PATCOPY.
  HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(255, 0, 0));
  SelectObject(dc, hatch);
  // The background colour fills the gaps between the hatch lines.
  SetBkColor(dc, RGB(255, 255, 255));
  PatBlt(dc, 100, 10, 40, 40, PATCOPY);
  // WHITENESS clears a part of the grey.
  PatBlt(dc, 20, 20, 10, 10, WHITENESS);
  // A clip keeps a blue fill inside (200, 10) - (220, 30).
  IntersectClipRect(dc, 200, 10, 220, 30);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  // Larger than the clip on all sides, so that the white pixels checked at (210, 40) and (160, 20)
  // prove the clipping.
  RECT all{150, 0, 300, 100};
  FillRect(dc, &all, blue);
  // A null region removes the clip; the line and the bitmap below lie outside it and would not
  // show.
  SelectClipRgn(dc, 0);
  // A dotted line along y = 70 from x = 10 to 60.
  HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, dotted);
  MoveTo(dc, 10, 70);
  LineTo(dc, 60, 70);
  SelectObject(dc, oldPen);
  // A 2 x 2 green and black bitmap copied at 4x to (300, 10).
  const std::uint32_t bits[] = {RGB(0, 255, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 255, 0)};
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, bits);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  StretchBlt(dc, 300, 10, 8, 8, memory, 0, 0, 2, 2, SRCCOPY);
  // A bitmap has to be out of its DC before it can be deleted.
  SelectObject(memory, oldBitmap);
  DeleteDC(memory);
  DeleteObject(bitmap);
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
  EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
  SelectObject(dc, oldBrush);
  DeleteObject(grey);
  DeleteObject(hatch);
  DeleteObject(blue);
  DeleteObject(dotted);
  DeleteDC(dc);
  for (const GdiCallRecord& call : GetGdiCallRecords()) EXPECT_NE(call.op, GdiOp::Unsupported);

  const Picture page = Render(Out("Shapes.pdf"), 1);
  // Stops here if rendering failed, as At would index into an empty string.
  ASSERT_EQ(page.width, 4 * 612);
  const int o = 18;  // the printable offset
  EXPECT_EQ(page.At(o + 10, o + 30), RGB(0, 0, 0));        // the frame's left edge
  EXPECT_EQ(page.At(o + 49, o + 30), RGB(0, 0, 0));        // its right edge, inside the rectangle
  EXPECT_EQ(page.At(o + 50, o + 30), RGB(255, 255, 255));  // right edge excluded
  EXPECT_EQ(page.At(o + 40, o + 40), RGB(192, 192, 192));  // the inside
  EXPECT_EQ(page.At(o + 25, o + 25), RGB(255, 255, 255));  // whiteness
  // The hatch repeats every 8 pixels from the brush origin (0, 0) on the device.
  for (int y = 10; y < 50; ++y) {
    // Rows 16, 24, 32, 40 and 48 are red. Were the pattern to start at the rectangle's top, 10,
    // they would be 10, 18, 26 and so on.
    EXPECT_EQ(page.At(o + 120, o + y), y % 8 == 0 ? RGB(255, 0, 0) : RGB(255, 255, 255)) << y;
  }
  EXPECT_EQ(page.At(o + 210, o + 20), RGB(0, 0, 255));
  EXPECT_EQ(page.At(o + 210, o + 40), RGB(255, 255, 255));  // clipped away
  EXPECT_EQ(page.At(o + 160, o + 20), RGB(255, 255, 255));
  // The dotted pen: 3 on, 3 off.
  EXPECT_EQ(page.At(o + 11, o + 70), RGB(0, 0, 0));
  // From x = 10 the pen is on for 10 to 12, off for 13 to 15 and on again for 16 to 18.
  EXPECT_EQ(page.At(o + 14, o + 70), RGB(255, 255, 255));
  EXPECT_EQ(page.At(o + 17, o + 70), RGB(0, 0, 0));
  // The bitmap, each pixel 4 x 4.
  EXPECT_EQ(page.At(o + 301, o + 11), RGB(0, 255, 0));
  EXPECT_EQ(page.At(o + 305, o + 11), RGB(0, 0, 0));
  EXPECT_EQ(page.At(o + 305, o + 15), RGB(0, 255, 0));
}

TEST_F(PdfPrinterTest, OperationsThatReadThePageAreJournalledAsUnsupported) {
  HDC dc = Printer();
  ASSERT_EQ(Start(dc, "Rops"), 1);
  ClearGdiCallRecords();
  PatBlt(dc, 0, 0, 10, 10, PATINVERT);
  PatBlt(dc, 0, 0, 10, 10, DSTINVERT);
  // PATCOPY and the R2_COPYPEN line below need nothing from the page, so they must not appear in
  // the list.
  PatBlt(dc, 0, 0, 10, 10, PATCOPY);
  SetROP2(dc, R2_XORPEN);
  MoveTo(dc, 0, 0);
  LineTo(dc, 10, 0);
  SetROP2(dc, R2_COPYPEN);
  LineTo(dc, 20, 0);
  std::vector<DWORD> unsupported;
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op == GdiOp::Unsupported) unsupported.push_back(call.rop);
  }
  // For a line, the record's rop field holds the ROP2 mode instead of a raster operation code.
  EXPECT_EQ(unsupported, (std::vector<DWORD>{PATINVERT, DSTINVERT, static_cast<DWORD>(R2_XORPEN)}));
  Escape(dc, ABORTDOC, 0, nullptr, nullptr);
  DeleteDC(dc);
}

TEST_F(PdfPrinterTest, AbortsAndFailuresLeaveNoFile) {
  struct Case {
    const char* name;
    int (*act)(HDC dc);  // ends the document its own way; returns the result expected of it
  };
  const Case cases[] = {
      {"ABORTDOC", [](HDC dc) { return Escape(dc, ABORTDOC, 0, nullptr, nullptr); }},
      {"DeleteDC inside the document", [](HDC dc) { return DeleteDC(dc) ? 1 : 0; }},
      {"a write fails at the page",
       [](HDC dc) {
         // A countdown of 1 fails the next write. It goes back to 0 straight after, so that the
         // failure cannot reach ENDDOC or a later case.
         SetFileWriteFailureCountdown(1);
         const int result = Escape(dc, NEWFRAME, 0, nullptr, nullptr);
         SetFileWriteFailureCountdown(0);
         return result == SP_OUTOFDISK && Escape(dc, ENDDOC, 0, nullptr, nullptr) == SP_ERROR ? 1 : 0;
       }},
      {"a write fails at the end",
       [](HDC dc) {
         // This page is written without trouble, so the failing write is one that ENDDOC makes.
         Escape(dc, NEWFRAME, 0, nullptr, nullptr);
         SetFileWriteFailureCountdown(1);
         const int result = Escape(dc, ENDDOC, 0, nullptr, nullptr);
         SetFileWriteFailureCountdown(0);
         return result == SP_OUTOFDISK ? 1 : 0;
       }},
      {"NEWFRAME fails",
       [](HDC dc) {
         SetNewFrameFailureCountdown(1);
         return Escape(dc, NEWFRAME, 0, nullptr, nullptr) == SP_ERROR && Escape(dc, ENDDOC, 0, nullptr, nullptr) == SP_ERROR
                    ? 1
                    : 0;
       }},
  };
  for (const Case& c : cases) {
    HDC dc = Printer();
    ASSERT_EQ(Start(dc, "Gone"), 1) << c.name;
    Rectangle(dc, 0, 0, 100, 100);
    TextOut(dc, 0, 0, "text", 4);
    EXPECT_EQ(c.act(dc), 1) << c.name;
    DeleteDC(dc);
    // Every case uses the same title and folder, so a file left by any of them would show here.
    EXPECT_TRUE(Files().empty()) << c.name;
    EXPECT_EQ(GetOpenFileCount(), 0) << c.name;
  }
  // The second STARTDOC fails, not the first: "One" is printed and "Two" never starts, so its
  // ENDDOC has no document to end.
  SetStartDocFailureCountdown(2);
  HDC dc = Printer();
  EXPECT_EQ(Start(dc, "One"), 1);
  EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
  EXPECT_EQ(Start(dc, "Two"), SP_ERROR);
  EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), SP_ERROR);
  DeleteDC(dc);
  EXPECT_EQ(Files(), std::vector<std::string>{"One.pdf"});
}

struct Spooled {
  std::vector<std::pair<int, int>> bands;  // page, band
  int abortCalls = 0;
  int abortOnCall = 0;  // the abort procedure says stop at this call (0: never)
};
// An abort procedure gets no context argument, so it reaches the test's state through this
// pointer, which must be set before NEWFRAME calls the procedure.
Spooled* spooled = nullptr;

// Nonzero lets printing go on. The count is raised before the comparison, so it is at least 1 and
// an abortOnCall of 0 never matches.
BOOL TestAbortProc(HDC, int) {
  ++spooled->abortCalls;
  return spooled->abortCalls != spooled->abortOnCall;
}

TEST_F(PdfPrinterTest, NewFrameAsksTheAbortProcedureAtEachBand) {
  Spooled state;
  spooled = &state;
  SetPrinterBandHookForTests([](HDC, int page, int band, void* context) {
    static_cast<Spooled*>(context)->bands.emplace_back(page, band);
  }, &state);
  HDC dc = Printer();
  AbortProcedure proc = TestAbortProc;
  const void* in = nullptr;
  // Escape takes a data pointer, and a function pointer does not convert to one implicitly, so its
  // bytes are copied; both kinds must have the same size.
  std::memcpy(&in, &proc, sizeof in);
  EXPECT_EQ(Escape(dc, SETABORTPROC, 0, in, nullptr), 1);
  ASSERT_EQ(Start(dc, "Bands"), 1);
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
  EXPECT_EQ(state.abortCalls, 4);
  EXPECT_EQ(state.bands, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 2}, {1, 3}}));
  // Page 1 used calls 1 to 4, so page 2 gets call 5 for its first band and stops at call 6.
  state.abortOnCall = 6;  // the second band of page 2
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), SP_APPABORT);
  EXPECT_EQ(state.abortCalls, 6);
  EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), SP_ERROR);  // the document is over
  // Page 1 had been completed, yet the abort on page 2 leaves no file for the document.
  EXPECT_TRUE(Files().empty());
  DeleteDC(dc);
  spooled = nullptr;
}

TEST_F(PdfPrinterTest, ThePdfDriverTakesItsPageAndFolderFromWinIni) {
  REQUIRE_POPPLER();
  WriteProfileString("PDF", "Paper", "A4");
  WriteProfileString("PDF", "Orientation", "Landscape");
  WriteProfileString("PDF", "Folder", "C:\\OUT");
  // SetUp configures only "Paper", so this printer's page and folder come from the profile strings
  // written above.
  HDC dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
  ASSERT_NE(dc, 0);
  POINT page{};
  Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &page);
  EXPECT_EQ(page.x, 842);
  EXPECT_EQ(page.y, 595);
  // 842 less a margin of 18 on both sides.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 806);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 72);
  ASSERT_EQ(Start(dc, "A:4/Land"), 1);
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
  EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
  DeleteDC(dc);
  // The colon and the slash cannot stand in a file name, and each becomes an underscore.
  EXPECT_EQ(Files(), std::vector<std::string>{"A_4_Land.pdf"});
  const std::string info = RunTool("pdfinfo '" + Out("A_4_Land.pdf") + "'");
  EXPECT_NE(info.find("Page size:       842 x 595 pts"), std::string::npos) << info;
  int width = 0, height = 0;
  EXPECT_TRUE(PdfPaperSize("legal", &width, &height));
  // Legal paper is 14 inches high, and 14 * 72 = 1008; the lower case name is accepted.
  EXPECT_EQ(height, 1008);
  EXPECT_TRUE(PdfPaperSize("A3", &width, &height));
  EXPECT_EQ(width, 842);
  EXPECT_FALSE(PdfPaperSize("Tabloid", &width, &height));
}

}  // namespace
