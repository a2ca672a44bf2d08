// SetCellFont: the whole font of a cell from text attributes, or only their styles.
#include <gtest/gtest.h>

#include "core/describe.h"
#include "core/tests/table_fixture.h"

namespace {

class CellFontTest : public TableStoreTest {
 protected:
  static FontDescription FontOf(int column, int row) {
    CellView view{};
    GetCellView(S16(column), S16(row), &view);
    FontDescription font{};
    EXPECT_EQ(DescribeTextRangeFont(&view, &font, 0, 255), 1);
    return font;
  }
};

TEST_F(CellFontTest, TheWholeFontOrOnlyItsStyles) {
  TextAttributes courier{};
  courier.faceIndex = 2;
  courier.pointSize = 14;
  courier.colour = 0x0000FF;
  courier.styleBits = STYLE_ITALIC;
  ASSERT_NE(SetCellFont(2, 3, &courier, 1), 0);
  FontDescription font = FontOf(2, 3);
  EXPECT_EQ(font.faceIndex, 2);
  EXPECT_EQ(font.pointSize, 14);
  EXPECT_EQ(font.colour, 0x0000FFu);
  EXPECT_EQ(font.italic, 1);
  EXPECT_EQ(font.bold, 0);

  // Styles only: bold on, italic off; face, size and colour of the cell stay.
  TextAttributes bold{};
  bold.faceIndex = 7;
  bold.pointSize = 30;
  bold.colour = 0x00FF00;
  bold.styleBits = STYLE_BOLD;
  ASSERT_NE(SetCellFont(2, 3, &bold, 0), 0);
  font = FontOf(2, 3);
  EXPECT_EQ(font.faceIndex, 2);
  EXPECT_EQ(font.pointSize, 14);
  EXPECT_EQ(font.colour, 0x0000FFu);
  EXPECT_EQ(font.bold, 1);
  EXPECT_EQ(font.italic, 0);

  EXPECT_EQ(SetCellFont(2, 3, nullptr, 1), 0);
  EXPECT_EQ(SetCellFont(0, 3, &bold, 1), 0);
  EXPECT_EQ(StoreProblem(), "");
}

}  // namespace
