// Shared by the kernel tests: the special values, and the oracle tables: comma-separated numbers under QMX_TEST_DATA_DIR, made once by
// the scripts under tools/. Empty lines, lines starting with '#', and a line whose first field is
// not a number (a header of column names) are skipped; "inf" and "nan" read as such.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline std::vector<std::vector<double>> ReadKernelTable(const std::string& name) {
  std::ifstream in(std::string(QMX_TEST_DATA_DIR) + "/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    char* end = nullptr;
    std::strtod(line.c_str(), &end);
    if (end == line.c_str()) continue;  // column names
    std::vector<double> row;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) row.push_back(std::strtod(field.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}
