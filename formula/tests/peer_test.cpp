// Compares the shared functions with two other spreadsheet programs: formula/tests/data/
// peer_functions.csv (made by tools/peer_functions.py) holds a sheet, and for each formula the
// results of Gnumeric and LibreOffice Calc. Each formula must give what both give (numbers within
// 1e-12 relative, LibreOffice writing 15 digits; an error for an error, division by zero as such and
// every other error as the value error), or, where the table names a convention of this engine
// (peer_functions.md), the result the table states for us.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formula/tests/funclib_fixture.h"

namespace {

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (ch == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (ch == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += ch;
    }
  }
  return fields;
}

// A result as the table writes it: a number, E3 / E4 (our classes of error), or a text.
Outcome ParseResult(const std::string& field) {
  Outcome o;
  if (field == "#DIV/0!" || field == "E3") {
    o.status = FE_DIV_ZERO;
  } else if (field == "E4" || (!field.empty() && field[0] == '#') || field.rfind("Err:", 0) == 0) {
    o.status = FE_VALUE;
  } else {
    char* end = nullptr;
    o.number = std::strtod(field.c_str(), &end);
    if (field.empty() || *end != '\0') {
      o.status = -1;
      o.text = field;
    }
  }
  return o;
}

bool Agrees(const Outcome& ours, const Outcome& theirs) {
  if (ours.status != theirs.status) return false;
  if (ours.status == -1) return ours.text == theirs.text;
  if (ours.status != 0) return true;
  const double a = ours.number, b = theirs.number;
  return std::fabs(a - b) <= 1e-12 * std::fmax(std::fabs(a), std::fabs(b)) ||
         (std::fabs(a) < 1e-300 && std::fabs(b) < 1e-300);
}

class PeerTest : public FunctionLibraryTest {};

TEST_F(PeerTest, SharedFunctionsAgreeWithThePeersOrByAConvention) {
  std::ifstream in(std::string(QMX_TEST_DATA_DIR) + "/peer_functions.csv");
  ASSERT_TRUE(in.good());
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = SplitCsv(line);
    if (f[0] == "cell") {
      ASSERT_EQ(f.size(), 4u) << line;
      const int column = f[1][0] - 'A' + 1;
      const int row = std::atoi(f[1].c_str() + 1);
      if (f[2] == "text") {
        Text(column, row, f[3].c_str());
      } else {
        Number(column, row, std::strtod(f[3].c_str(), nullptr));
      }
      continue;
    }
    ASSERT_EQ(f.size(), 6u) << line;
    ++cases;
    const Outcome ours = Eval(f[1]);
    if (!f[4].empty()) {
      EXPECT_TRUE(Agrees(ours, ParseResult(f[5]))) << f[1] << " (" << f[4] << ") gave " << Describe(ours);
      continue;
    }
    EXPECT_TRUE(Agrees(ours, ParseResult(f[2]))) << f[1] << " gave " << Describe(ours) << ", Gnumeric " << f[2];
    EXPECT_TRUE(Agrees(ours, ParseResult(f[3]))) << f[1] << " gave " << Describe(ours) << ", LibreOffice " << f[3];
  }
  EXPECT_GT(cases, 0);
}

}  // namespace
