// The calls of the formula engine and of the DDE client on the layers around the current table's
// DDE link table (exchange/ddelinks.h), installed by InstallModuleServices:
//   - compiling an external reference enters its server, topic and item by name; storing a
//     formula takes one reference of each of its links and removing it releases them (with the
//     warning for a link that holds data, unless an undo step is restored), so that a formula
//     keeps its link's names and the table counts who uses each link;
//   - while a table file is read, a stored formula's links come from the file's link block with
//     their saved data (ReadSavedLinkValue), and the operand gets the link's index in this table
//     ({-1, -1, -1} when the file does not hold it whole: the reference shows the link error);
//   - evaluating an external reference reads its cell (row - 1, column - 1) of the item's value
//     table: a number, a text, or " " for an empty cell; an item without data is the link error;
//   - data a server sends becomes a value table: "BraxelTable" as it is, "BraxelCF" read into a
//     scratch table, any other format through the converter that imports it (CF_TEXT through the
//     text converter).
#pragma once

#include "platform/types.h"

// Installs the compiler's, the registration's, the evaluator's and the DDE client's hooks.
void InstallLinkHooks();

// A new value table ("BraxelTable") of the data in `block` of clipboard format `format`, or 0.
HGLOBAL ConvertLinkDataToValueTable(HGLOBAL block, WORD format);

// The converter side of the value tables (module/linkconvert.cpp): true when a loaded converter
// imports the clipboard format; the block imported into the current table by that converter
// (option 1: the data's range selected), true when done.
bool IsConverterImportFormat(WORD format);
bool ImportLinkDataViaConverter(HGLOBAL block, WORD format);
