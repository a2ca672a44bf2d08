// The round trip of random tables: numbers, texts, formulas of every operand kind, number
// formats, fonts, alignments, borders, named styles, row heights, column widths, row and column
// formats, manual page breaks and print settings, written and read back equal through a disk
// file, a memory block, a compound file on disk, a compound file in memory and the stream "SHEET"
// of a storage.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "core/cellformat.h"
#include "core/fonts.h"
#include "core/pagesetup.h"
#include "core/rowcol.h"
#include "core/styles.h"
#include "core/textattrs.h"
#include "exchange/files/tablefile.h"
#include "exchange/files/tests/describe_table.h"
#include "exchange/files/tests/files_fixture.h"
#include "formula/compiler.h"
#include "formula/recalc.h"
#include "numfmt/formattable.h"

// After the platform's headers: glib defines TRUE and FALSE as macros.
#include <gsf/gsf.h>

namespace {

// Fills the current table from a seeded generator, saves it through one of five media, empties it,
// loads it back and compares a text description taken before with one taken after. Fill first
// registers a face and a number format and leaves their ids in the two fields, because Put reads
// them while it fills cells. The test body then recalculates, describes, saves, resets and loads
// in that order. The seeds are fixed, so a failing combination named in the trace can be run
// again.
class RoundTripTest : public FilesTest {
 protected:
  // Gives one cell a random value and then, by a separate draw, a random format, so that values
  // without formats and formats without values both occur. A failed ASSERT leaves only this
  // method; the ASSERT_NO_FATAL_FAILURE around Fill still sees it and stops the test.
  void Put(std::mt19937& random, int column, int row) {
    const auto c = static_cast<std::int16_t>(column), r = static_cast<std::int16_t>(row);
    switch (random() % 4) {
      case 0: {
        // The signed cast gives negative numbers too, and dividing by 7 leaves most results
        // without an exact binary form, so the full precision of the double has to survive the
        // trip.
        const double d = static_cast<double>(static_cast<std::int32_t>(random())) / 7.0;
        ASSERT_EQ(SetCellValue(c, r, VALUE_NUMBER, &d), 1);
        break;
      }
      case 1: {
        // Lengths run from 0 to 299, which covers the empty text and texts too long for a one-byte
        // length.
        const std::string text(random() % 300, static_cast<char>('a' + random() % 26));
        ASSERT_EQ(SetCellValue(c, r, VALUE_TEXT, text.c_str()), 1);
        break;
      }
      case 2: {
        static const char* const formulas[] = {
            "1+2.5",       "IF(1,\"ab\",\"cd\")",   "A1*2",           "$B$2+C$3-$D4",       "SUM(A1:B5)",
            "IF(A1>0,\"positive\",\"not positive\")", "-(E7^2)/3", "AVERAGE(A1:A3,B1,7)", "ROUND(PI(),3)",
            "IF(A1<0,\"no\",\"a long text result that takes more than eight bytes\")", "1/0", "MAX($A$1:$C$9)",
        };
        std::uint8_t record[MAX_FORMULA_RECORD];
        const char* text = formulas[random() % std::size(formulas)];
        ASSERT_EQ(CompileFormulaCode(text, record, MAX_FORMULA_RECORD), CE_NONE) << text;
        ASSERT_EQ(SetCellValue(c, r, VALUE_FORMULA, record), 1);
        break;
      }
      default: break;  // a format alone
    }
    switch (random() % 6) {
      case 0: ASSERT_EQ(SetCellNumberFormat(c, r, static_cast<BYTE>(random() % 20)), 1); break;
      case 1: ASSERT_EQ(SetCellNumberFormat(c, r, userFormat), 1); break;
      // Draws 1 to 3, so alignment 0 is not chosen here.
      case 2: ASSERT_EQ(SetCellAlignment(c, r, static_cast<BYTE>(1 + random() % 3)), 1); break;
      case 3: {
        FontDescription font;
        InitFontDescription(&font);
        font.faceIndex = face;
        font.pointSize = static_cast<BYTE>(8 + random() % 20);
        font.bold = TRI_ON;
        ASSERT_EQ(SetCellAttribute(c, r, CELL_ATTR_FONT_RUNS, reinterpret_cast<LPARAM>(&font), 1, 3), 1);
        break;
      }
      case 4: {
        BorderBlock borders{};
        // Reads the cell's present borders first, so that only the flags and the first side's line
        // style change.
        GetCellBorders(c, r, &borders);
        borders.borderFlags = static_cast<BYTE>(random() % 16);
        borders.sides[0].lineStyle = 2;
        ASSERT_EQ(SetCellBorders(c, r, &borders), 1);
        break;
      }
      default: break;
    }
  }

  // Prepares everything Put depends on before the first call to it, then scatters cells and sets
  // the row, column, page and table settings. Drawing from the one generator in a fixed order ties
  // the whole table to the seed.
  void Fill(std::mt19937& random) {
    TableRecord* table = Table();
    face = AddFaceName(&table->faceTable, &table->faceCount, "Courier New", 49);
    ASSERT_NE(face, FACE_FAILED);
    userFormat = GetFormatIdFromCode("0.000\" kg\"");
    ASSERT_NE(userFormat, 255);
    CellFormat header = defaultFormat;
    header.alignment = ALIGN_CENTRE;
    // The mask marks the alignment as the one property this style defines.
    header.definedMask = FMASK_ALIGNMENT;
    ASSERT_NE(DefineStyle("Header", &header, false), NO_STYLE);
    // The rows fall on both sides of 256, where a coordinate stops fitting in one byte, and
    // include far cells; the columns likewise run up to 256.
    const int rows[] = {1, 2, 3, 255, 256, 257, 1000, 16383, 16384};
    const int columns[] = {1, 2, 3, 16, 17, 200, 255, 256};
    // 150 draws over 9 rows and 8 columns, 72 positions, hit many cells more than once, so values
    // get replaced and formats pile up on cells already filled.
    for (int i = 0; i < 150; ++i) Put(random, columns[random() % std::size(columns)], rows[random() % std::size(rows)]);
    for (int i = 0; i < 6; ++i) {
      ASSERT_NE(SetRowHeight(static_cast<std::int16_t>(rows[random() % std::size(rows)]), static_cast<WORD>(100 + random() % 900)), 0);
      ASSERT_EQ(SetColumnWidth(static_cast<std::int16_t>(columns[random() % std::size(columns)]), static_cast<WORD>(200 + random() % 3000)), 1);
    }
    CellFormat rowFormat = defaultFormat;
    rowFormat.numberFormat = 10;
    rowFormat.definedMask = FMASK_NUMBER;
    const CellFormatId id = InternFormat(&rowFormat);
    ASSERT_EQ(SetRowFormat(40, id), 1);
    ASSERT_EQ(SetColumnFormat(9, id), 1);
    // Gives back the reference taken by InternFormat, only after the row and the column have been
    // given the id.
    ReleaseFormat(id);
    for (int i = 0; i < 5; ++i) {
      // Draws positions 2 to 256 for one direction and, on the next line, 2 to 16001 for the
      // other. The results are not checked, so a position drawn twice does no harm.
      AccessPageBreak(static_cast<std::int16_t>(2 + random() % 255), BREAK_SET, 1, 0);
      AccessPageBreak(static_cast<std::int16_t>(2 + random() % 16000), BREAK_SET, 0, 0);
    }
    PageSetup& page = table->pageSetup;
    std::snprintf(page.header, sizeof page.header, "&cHeader %u", static_cast<unsigned>(random() % 1000));
    page.footer[0] = '\0';  // a cleared footer stays cleared
    page.printBorders = 1;
    page.printGridLines = static_cast<std::int16_t>(random() % 2);
    page.printHeadings = 1;
    for (std::int16_t& m : page.margins) m = static_cast<std::int16_t>(random() % 3000);
    table->gridLines = 0;
    table->autoRecalc = static_cast<WORD>(random() % 2);
  }

  // Ids that Fill sets for Put; zero until Fill has run.
  BYTE face = 0;
  BYTE userFormat = 0;
};

// Runs 5 media with 3 seeds each, 15 round trips, each starting from a reset table.
TEST_F(RoundTripTest, RandomTablesReadBackEqualThroughEveryMedium) {
  enum Medium { DISK, MEMORY, COMPOUND_DISK, COMPOUND_MEMORY, STORAGE };
  for (int medium = DISK; medium <= STORAGE; ++medium) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("medium " + std::to_string(medium) + " seed " + std::to_string(seed));
      ASSERT_EQ(ResetTable(window), 1);
      // Gives each combination its own sequence: seed 1 with medium 2 starts from 7921, seed 2
      // with medium 0 from 15838.
      std::mt19937 random(seed * 7919u + static_cast<unsigned>(medium));
      // A fatal failure inside Fill returns from Fill alone; without this wrapper the test would
      // go on with a half-filled table.
      ASSERT_NO_FATAL_FAILURE(Fill(random));
      RecalcTable();  // the cached results as a file load computes them
      const std::string before = DescribeTable();
      HGLOBAL block = 0;
      DWORD size = 0;
      std::string image;
      const std::string name = Dos("T" + std::to_string(medium) + ".TBL");
      switch (medium) {
        case DISK: ASSERT_EQ(SaveTableFile(window, name.c_str()), 1); break;
        case MEMORY: ASSERT_EQ(SaveTableToMemory(window, &size, &block, true), 1); break;
        case COMPOUND_DISK: ASSERT_EQ(SaveTableCompoundFile(window, name.c_str()), 1); break;
        case COMPOUND_MEMORY: ASSERT_EQ(SaveTableToCompoundMemory(window, &size, &block), 1); break;
        default: {
          // The stream "SHEET" of a storage the caller owns.
          GsfOutput* memory = gsf_output_memory_new();
          GsfOutfile* storage = gsf_outfile_msole_new(memory);
          ASSERT_EQ(SaveTableToStorage(window, storage), 1);
          // Closing makes the compound file complete in the memory output, so it must come before
          // the bytes are read.
          gsf_output_close(GSF_OUTPUT(storage));
          const auto* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
          // Copies the bytes, because the memory output's buffer goes away when the object is
          // released below.
          image.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(gsf_output_size(memory)));
          g_object_unref(storage);
          g_object_unref(memory);
          break;
        }
      }
      ASSERT_EQ(ResetTable(window), 1);
      // Proves that the reset changed the table; otherwise a load that did nothing could pass the
      // final comparison.
      ASSERT_NE(DescribeTable(), before);
      switch (medium) {
        case DISK: ASSERT_EQ(OpenTableFile(window, name.c_str()), 1); break;
        case MEMORY: ASSERT_EQ(LoadTableFromMemory(block), 1); break;
        case COMPOUND_DISK: ASSERT_EQ(OpenTableCompoundFile(window, name.c_str()), 1); break;
        case COMPOUND_MEMORY: ASSERT_EQ(LoadTableFromCompoundMemory(block), 1); break;
        default: {
          // FALSE leaves the buffer with the caller, so `image` is declared outside the switch and
          // outlives the input.
          GsfInput* input = gsf_input_memory_new(reinterpret_cast<const guint8*>(image.data()), static_cast<gsf_off_t>(image.size()), FALSE);
          GsfInfile* storage = gsf_infile_msole_new(input, nullptr);
          ASSERT_NE(storage, nullptr);
          // EXPECT rather than ASSERT, so that a failed load still reaches the two releases.
          EXPECT_EQ(LoadTableFromStorage(storage), 1);
          g_object_unref(storage);
          g_object_unref(input);
          break;
        }
      }
      if (block != 0) GlobalFree(block);
      EXPECT_EQ(DescribeTable(), before);
      const char* problem = CheckCellStore();
      // The message is streamed only when the check fails, and then `problem` is not null.
      EXPECT_EQ(problem, nullptr) << problem;
    }
  }
}

}  // namespace
