// A 72-dpi printer of 8.5 x 11 inches whose printable area is 8 x 10.5 inches (PaginationTest),
// with margins of 1080 twips and cells of 1160 x 320 twips (58 x 16 printer pixels): the page holds
// 8 columns and 40 rows. PrintLoopTest fills A1:T100 with each cell's own reference and sets a
// manual break at row 5 (12 pages); RunTool and HavePoppler read the PDFs with poppler's tools.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pagesetup.h"
#include "platform/gdi/pdfdevice.h"
#include "platform/host/paintcalls.h"
#include "render/pagination.h"
#include "render/printing.h"
#include "render/tests/paint_fixture.h"

class PaginationTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    SetDriveRoot('C', drive.path.c_str());
    std::filesystem::create_directory(drive.File("OUT"));
    UsePrinter(72, 612, 792, 18);
    for (std::int16_t column = 1; column <= 20; ++column) SetColumnWidth(column, 1160);
    for (std::int16_t row = 1; row <= 100; ++row) SetRowHeight(row, 320);
    PageSetup& setup = table->pageSetup;
    std::strcpy(setup.header, "h");
    std::strcpy(setup.footer, "f");
    setup.printArea = CellRange{1, 1, 20, 100};
  }
  void TearDown() override {
    ResetPrintJobState();
    PaintTest::TearDown();
  }

  // The default printer: "Paper" at dpi, a page of width x height pixels with the given margin.
  void UsePrinter(int dpi, int width, int height, int margin) {
    PrinterConfig config;
    config.dpiX = config.dpiY = dpi;
    config.pageWidth = width;
    config.pageHeight = height;
    config.offsetX = config.offsetY = margin;
    config.printableWidth = width - 2 * margin;
    config.printableHeight = height - 2 * margin;
    config.bitsPixel = 32;
    config.faces = {};
    config.pdfFolder = "C:\\OUT";
    ConfigurePrinter("Paper", config);
    WriteProfileString("windows", "device", "Paper,PDF,FILE:");
    if (lifecycle.printerIC != lifecycle.displayIC) DeleteDC(lifecycle.printerIC);
    lifecycle.printerPresent = ReadDefaultPrinter();
    lifecycle.printerIC = CreatePrinterIC();
    ASSERT_NE(lifecycle.printerIC, lifecycle.displayIC);
  }

  static std::vector<int> Breaks(bool column, int last) {
    std::vector<int> found;
    for (int i = 2; i <= last; ++i) {
      if (AccessPageBreak(static_cast<std::int16_t>(i), BREAK_TEST, column ? 1 : 0, 1) != 0) found.push_back(i);
    }
    return found;
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(drive.File("OUT"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TestFolder drive;
};


inline std::string RunTool(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

inline bool HavePoppler() { return std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") == 0; }

class PrintLoopTest : public PaginationTest {
 protected:
  void SetUp() override {
    PaginationTest::SetUp();
    // Each cell holds its own reference.
    for (std::int16_t row = 1; row <= 100; ++row) {
      for (std::int16_t column = 1; column <= 20; ++column) {
        char text[8];
        std::snprintf(text, sizeof text, "%c%d", 'A' + column - 1, row);
        SetCellValue(column, row, VALUE_TEXT, text);
      }
    }
    AccessPageBreak(5, BREAK_SET, 0, 0);
    std::strcpy(table->pageSetup.header, "&cSheet: &f");
    std::strcpy(table->pageSetup.footer, "&cPage &p");
    SetCurrentFileNameForTests(nullptr, "C:\\DATA\\REPORT.DAT");
    std::strcpy(messages.caption, "Job");
    // The PDF's text is laid out at the advances of real faces, so that words read as words.
    SetFixedMetricFontsForTests(false);
  }
  // The words of one page of the PDF, in reading order.
  static std::string PageText(const std::string& pdf, int page) {
    return RunTool("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' -");
  }
};

