// Everything a table file carries of the current table, as text, for comparing tables: cells
// with their values and effective formats (number formats by code, styles and faces by name),
// rows, columns, named styles, print settings, manual page breaks and options.
#pragma once

#include <cstdio>
#include <string>

#include "core/cellformat.h"
#include "core/cells.h"
#include "core/fonts.h"
#include "core/pagesetup.h"
#include "core/styles.h"
#include "core/table.h"
#include "core/textattrs.h"
#include "numfmt/formattable.h"

inline std::string Hex(const BYTE* p, std::size_t n) {
  std::string s;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", p[i]);
    s += two;
  }
  return s;
}

// A format as text: its fields with the number format as its code, the parent style by name
// and every run with its face by name.
inline std::string DescribeFormat(const CellFormat& f) {
  const TableRecord* table = tables.currentTable;
  std::string s = std::string(GetQuotedFormatCode(f.numberFormat)) + "|";
  s += Hex(reinterpret_cast<const BYTE*>(&f) + 1, 37) + "|";
  // No parent reads back naming the built-in style, which is the same.
  s += std::string(f.parentStyle == NO_STYLE ? styles.builtinName : GetStyleName(f.parentStyle)) + "|" + std::to_string(f.definedMask) +
       "|" + std::to_string(f.indent) + "|";
  for (const FontRun* run = f.runList != nullptr ? f.runList : DefaultRunList(); run != nullptr; run = run->nextRun) {
    char face[FACE_NAME_SIZE] = {};
    GetFaceName(table->faceTable, table->faceCount, run->attributes.faceIndex, face);
    TextAttributes a = run->attributes;
    a.faceIndex = 0;
    BYTE body[27];
    WriteTextAttributes(a, body);
    s += std::string(face) + ":" + Hex(body, 27) + ":" + std::to_string(run->firstChar) + "," +
         std::to_string(run->runLength) + ";";
  }
  return s;
}

inline std::string DescribeId(CellFormatId id) { return id == 0 ? "0" : DescribeFormat(*GetFormatRecord(id)); }

// Everything a table file carries, as text.
inline std::string DescribeTable() {
  const TableRecord* table = tables.currentTable;
  std::string s;
  const CellRange all{1, 1, MAX_COLUMNS, MAX_ROWS};
  CellWalk walk;
  for (CellRecord* cell = FirstCellInRange(&walk, &all); cell != nullptr; cell = NextCellInRange(&walk, cell)) {
    s += "cell " + std::to_string(walk.currentRow) + "," + std::to_string(ColumnKeyOf(cell) + 1) + " ";
    const CellValueView view = DecodeValueBlock(cell->value);
    switch (view.stored) {
      case VALUE_TEXT: s += std::string("t:") + view.text; break;
      case VALUE_NUMBER: s += "n:" + Hex(cell->value + 1, 8); break;
      case VALUE_FORMULA:
        // The flags byte belongs to the recalculation; the code and the cached result travel.
        s += "f:" + Hex(view.formula + 1, static_cast<std::size_t>(FormulaBlockLength(view.formula) - 1));
        break;
      default: s += "-"; break;
    }
    s += " " + DescribeId(cell->formatId) + "\n";
  }
  CellWalk rows;
  for (RowRecord* row = FirstRowInRange(&rows, 1, MAX_ROWS); row != nullptr; row = NextRowInRange(&rows, row)) {
    if (row->height != table->defaultRowHeight || row->formatId != 0)
      s += "row " + std::to_string(RowKeyOf(row) + 1) + " " + std::to_string(row->height) + " " + DescribeId(row->formatId) + "\n";
  }
  CellWalk columns;
  for (ColumnRecord* c = FirstColumnInRange(&columns, 1, MAX_COLUMNS); c != nullptr; c = NextColumnInRange(&columns, c)) {
    if (c->width != table->defaultColumnWidth || c->formatId != 0)
      s += "column " + std::to_string(ColumnKeyOf(c) + 1) + " " + std::to_string(c->width) + " " + DescribeId(c->formatId) + "\n";
  }
  for (auto* node = static_cast<NamedStyle*>(table->styleListHead); node != nullptr; node = node->next) {
    s += std::string("style ") + node->name + " " + DescribeId(node->formatId) + "\n";
  }
  const PageSetup& p = table->pageSetup;
  s += "page " + std::string(p.header) + "|" + p.footer + "|" + std::to_string(p.printBorders) +
       std::to_string(p.printShading) + std::to_string(p.printGridLines) + std::to_string(p.printHeadings);
  for (std::int16_t m : p.margins) s += " " + std::to_string(m);
  s += "\nbreaks " + Hex(table->manualColumnBreaks, COLUMN_BREAK_BYTES) + " " + Hex(table->manualRowBreaks, ROW_BREAK_BYTES);
  s += "\noptions " + std::to_string(table->gridLines) + std::to_string(table->autoRecalc) + "\n";
  return s;
}
