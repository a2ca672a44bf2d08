// The table that the converters' round trips with the peer programs (ssconvert, soffice) start
// from, and the fixture that fills and checks it.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "exchange/convert/tests/convert_fixture.h"

inline constexpr WORD CSV_FILTER = 0, TSV_FILTER = 1;

// A started module with the text converter (and the workbook converter when built) loaded.
class TextConverterTest : public ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
#ifdef QMX_XLSX_CONVERTER
    ASSERT_TRUE(LoadListed({QMX_TEXT_CONVERTER, QMX_XLSX_CONVERTER}));
#else
    ASSERT_TRUE(LoadListed({QMX_TEXT_CONVERTER}));
#endif
    BuildFilters();
  }
  // Empties the table between an export and an import.
  void Clear() { ASSERT_EQ(ResetTable(window), 1); }
};

inline bool ProgramPresent(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The generated table: extreme numbers, texts with quotes, commas, line breaks and 1252
// letters, gaps.
struct PeerCell {
  std::int16_t column, row;
  bool number;
  double value;
  const char* text;
};
inline const PeerCell kPeerTable[] = {
    {1, 1, false, 0, "Name"},
    {2, 1, false, 0, "Value"},
    {1, 2, false, 0, "quote \"inside\""},
    {2, 2, true, 1e300, nullptr},
    {1, 3, false, 0, "comma, here"},
    {2, 3, true, -2.5e-300, nullptr},
    {1, 4, false, 0, "two\nlines"},
    {2, 4, true, 123456789012345.0, nullptr},
    {1, 5, false, 0, "\xC9t\xE9 \x80 \x8C\xDF"},
    {3, 5, true, 0.1, nullptr},
    {2, 7, true, -1.5e308, nullptr},
    {4, 7, false, 0, "gap before"},
};

class PeerRoundTrip : public TextConverterTest {
 protected:
  void Fill() {
    for (const PeerCell& c : kPeerTable) {
      if (c.number) {
        PutNumber(c.column, c.row, c.value);
      } else {
        PutText(c.column, c.row, c.text);
      }
    }
    SetTransferRange(SEL_TABLE, nullptr);
  }
  // With QMX_PEER_FIXTURES set, the peer's file is kept there as a fixture (tests/data/).
  void KeepFixture(const std::string& file, const std::string& name) const {
    const char* keep = std::getenv("QMX_PEER_FIXTURES");
    if (keep == nullptr) return;
    std::filesystem::copy_file(folder.File(file), std::string(keep) + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The table holds the generated cells and nothing else; numbers to 15 digits.
  // What liborcus 0.17 loses on the way (see converters/xlsxconv.cpp): numbers near 0.
  enum Losses { LOSES_NOTHING = 0, TINY_AS_ZERO = 4 };
  void ExpectGenerated(const char* who, int losses = LOSES_NOTHING) {
    int stored = 0;
    const CellRange all = {1, 1, 256, GetLastUsedRow()};
    CellWalk walk;
    for (CellRecord* cell = FirstCellInRange(&walk, &all); cell != nullptr; cell = NextCellInRange(&walk, cell)) {
      ++stored;
    }
    EXPECT_EQ(stored, static_cast<int>(std::size(kPeerTable))) << who;
    for (const PeerCell& c : kPeerTable) {
      const CellValueView value = GetCellValueView(c.column, c.row);
      if (c.number) {
        ASSERT_EQ(value.stored, VALUE_NUMBER) << who << " " << c.column << "," << c.row << " " << value.text;
        const bool zeroAccepted = (losses & TINY_AS_ZERO) != 0 && std::fabs(c.value) < 1e-290 && value.number == 0;
        if (!zeroAccepted) {
          EXPECT_NEAR(value.number, c.value, std::fabs(c.value) * 1e-15) << who << " " << c.column << "," << c.row;
        }
      } else {
        EXPECT_EQ(std::string(value.text), c.text) << who << " " << c.column << "," << c.row;
      }
    }
  }
};

