// The print and page setup dialogs.
#include "render/printdlg.h"

#include <algorithm>
#include <cstring>

#include "core/guards.h"
#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/table.h"
#include "platform/host/dialogs.h"
#include "platform/suite/unitfield.h"
#include "platform/windows.h"
#include "render/headings.h"
#include "render/pagination.h"
#include "render/printersetup.h"
#include "render/printing.h"
#include "render/printranges.h"

// Runs the print and page setup dialogs and sends the accepted pages to the printer. A command
// captures the print area, the dialog procedure passes each click to a handler, and the handlers
// write the choices into a page setup that the page counting then reads. The print dialog writes
// straight into the current table, while page setup writes into the copy in printDialogs, so each
// has its own way of undoing a Cancel. The opening print area must be stored in printDialogs
// before the print dialog starts, because its first display already overwrites the table's own.
PrintDialogState printDialogs;

void ResetPrintDialogState() { printDialogs = PrintDialogState{}; }

namespace {

// Each dialog sets this window property to its help id when it opens and must remove it before it
// ends, since Windows does not release properties with the window.
constexpr char kHelpProperty[] = "QMXHelpID";
constexpr WORD kPrintHelpId = 2502;
constexpr WORD kPageSetupHelpId = 2503;
constexpr int kColumnTextSize = 101;  // at most 100 characters are read
// In the order of PageSetup::margins: index i picks both the field and the stored margin, when the
// dialog fills and when OK reads it back.
constexpr WORD kMarginFields[4] = {IDC_MARGIN_LEFT, IDC_MARGIN_TOP, IDC_MARGIN_RIGHT, IDC_MARGIN_BOTTOM};

// Looks the current table up on each call and does not test it for null, so a table must be
// current while the print dialog runs; RunPrintDialog refuses to start without one.
PageSetup& Setup() { return tables.currentTable->pageSetup; }

void Enable(HWND dialog, int id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE); }

// Text that is not a number gives 0, because the translated flag is not looked at. A value above
// 32767 wraps in the cast, so 40000 comes back as -25536; rows like these are left to the range
// check on OK.
std::int16_t ReadNumber(HWND dialog, int id) {
  BOOL translated = FALSE;
  return static_cast<std::int16_t>(GetDlgItemInt(dialog, id, &translated, FALSE));
}

void ShowColumn(HWND dialog, int id, std::int16_t column) {
  // FormatPrintColumn is told no size, so a column name must fit in three letters and the
  // terminator; the last column, IV, needs two.
  char text[4];
  FormatPrintColumn(column, text);
  SetDlgItemText(dialog, id, text);
}

std::int16_t ReadColumn(HWND dialog, int id) {
  // Cleared first, so a control that delivers no text is parsed as an empty string.
  char text[kColumnTextSize] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return ParsePrintColumn(text);
}

// All: 1 to the last used; else the range as the dialog opened with it (a first of 0 or less is
// 1, a last of 0 or less the last used).
void ChooseRange(bool all, std::int16_t openFirst, std::int16_t openLast, std::int16_t lastUsed, std::int16_t* first,
                 std::int16_t* last) {
  *first = !all && openFirst > 0 ? openFirst : std::int16_t{1};
  *last = !all && openLast > 0 ? openLast : lastUsed;
}

// Writes the range into the table's print area and shows it from there. Going back from all rows
// to some rows brings back the opening range, not numbers typed meanwhile: opened on 5 to 20 with
// 80 rows used, all gives 1 to 80 and some gives 5 to 20 again.
void ShowPrintRowRange(HWND dialog, bool all) {
  CellRange& area = Setup().printArea;
  ChooseRange(all, printDialogs.openFirstRow, printDialogs.openLastRow, GetPrintLastRow(), &area.top, &area.bottom);
  SetDlgItemInt(dialog, IDC_PRINT_FIRST_ROW, static_cast<UINT>(area.top), FALSE);
  SetDlgItemInt(dialog, IDC_PRINT_LAST_ROW, static_cast<UINT>(area.bottom), FALSE);
  Enable(dialog, IDC_PRINT_FIRST_ROW, !all);
  Enable(dialog, IDC_PRINT_LAST_ROW, !all);
}

// The same for columns, shown as letters instead of numbers. The stored print area changes at
// once, before OK.
void ShowPrintColumnRange(HWND dialog, bool all) {
  CellRange& area = Setup().printArea;
  ChooseRange(all, printDialogs.openFirstColumn, printDialogs.openLastColumn, GetPrintLastColumn(), &area.left,
              &area.right);
  ShowColumn(dialog, IDC_PRINT_FIRST_COLUMN, area.left);
  ShowColumn(dialog, IDC_PRINT_LAST_COLUMN, area.right);
  Enable(dialog, IDC_PRINT_FIRST_COLUMN, !all);
  Enable(dialog, IDC_PRINT_LAST_COLUMN, !all);
}

void RecountDialogPages(HWND dialog) {
  PageSetup& setup = Setup();
  // Counts the whole used area even while rows or columns are restricted; a page range can be
  // chosen only when nothing is restricted.
  const std::int16_t pages = CountPagesInRange(1, GetPrintLastRow(), 1, GetPrintLastColumn());
  // The last page carries the printed number, not the count: 5 pages starting at number 3 end at 3
  // + 5 - 1 = 7.
  setup.lastPageToPrint = static_cast<std::int16_t>(pages + setup.firstPageNumber - 1);
  SetDlgItemInt(dialog, IDC_PRINT_FIRST_PAGE, static_cast<UINT>(setup.firstPageNumber), FALSE);
  SetDlgItemInt(dialog, IDC_PRINT_LAST_PAGE, static_cast<UINT>(setup.lastPageToPrint), FALSE);
}

// Puts the page choice back to all pages whatever `enable` is, so the two page fields go grey in
// both cases. Callers pass NothingRestricted(), which makes a page range and a row or column
// restriction exclude each other.
void SetPageControls(HWND dialog, bool enable) {
  Enable(dialog, IDC_PRINT_FIRST_PAGE, false);
  Enable(dialog, IDC_PRINT_LAST_PAGE, false);
  Enable(dialog, IDC_PRINT_ALL_PAGES, enable);
  Enable(dialog, IDC_PRINT_SOME_PAGES, enable);
  Enable(dialog, IDC_PRINT_DUPLEX, enable);
  Setup().allPages = 1;
  CheckRadioButton(dialog, IDC_PRINT_ALL_PAGES, IDC_PRINT_SOME_PAGES, IDC_PRINT_ALL_PAGES);
}

// The counterpart of SetPageControls for the row and column side. The page buttons are enabled
// only while nothing is restricted, so the ranges already show everything and need no new display
// here.
void SetPageChoiceAll(HWND dialog, bool enable) {
  for (int id : {IDC_PRINT_FIRST_COLUMN, IDC_PRINT_LAST_COLUMN, IDC_PRINT_FIRST_ROW, IDC_PRINT_LAST_ROW}) {
    Enable(dialog, id, false);
  }
  // Relies on the four row and column buttons having consecutive ids, 1212 to 1215.
  for (int id = IDC_PRINT_ALL_ROWS; id <= IDC_PRINT_SOME_COLUMNS; ++id) Enable(dialog, id, enable);
  Setup().restrictRows = 0;
  Setup().restrictColumns = 0;
  CheckRadioButton(dialog, IDC_PRINT_ALL_ROWS, IDC_PRINT_SOME_ROWS, IDC_PRINT_ALL_ROWS);
  CheckRadioButton(dialog, IDC_PRINT_ALL_COLUMNS, IDC_PRINT_SOME_COLUMNS, IDC_PRINT_ALL_COLUMNS);
}

// The breaks of every open table again for the new printer.
void RepaginateTables() {
  if (engineSettings.showPageBreaks == 0 || lifecycle.hostMdiClient == 0) return;
  // SelectTable changes the current table on every step of the walk, so the guard has to be in
  // place before the loop starts.
  const KeepCurrentTable keep;
  for (HWND w = GetWindow(lifecycle.hostMdiClient, GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    char name[32];
    // The MDI client can have other children, such as the titles of minimised windows, so only
    // windows of the table class are selected. The length test comes first because a failed
    // GetClassName leaves nothing to compare.
    if (GetClassName(w, name, sizeof name) > 0 && lstrcmpi(name, TABLE_WINDOW_CLASS) == 0 && SelectTable(w) != 0) {
      ComputePageBreaks(1);
    }
  }
}

bool NothingRestricted() { return Setup().restrictRows == 0 && Setup().restrictColumns == 0; }

// Shows the stored restrictions and copies but starts the page choices afresh. The ranges come
// first, as they depend only on the restrictions; the page count needs the first page number set
// below.
void InitPrintDialog(HWND dialog) {
  PageSetup& setup = Setup();
  SetProp(dialog, kHelpProperty, kPrintHelpId);
  SetDlgItemText(dialog, IDC_PRINT_PRINTER, printJob.printerCaption);
  ShowPrintColumnRange(dialog, setup.restrictColumns == 0);
  ShowPrintRowRange(dialog, setup.restrictRows == 0);
  // Stored before the fields are written: writing an edit field sends EN_CHANGE back to
  // PrintDialogCommand, which does nothing when the number equals the stored one.
  setup.firstPageNumber = 1;
  setup.firstPageToPrint = 1;
  setup.allPages = 1;
  SetDlgItemInt(dialog, IDC_PRINT_PAGE_NUMBER, 1, FALSE);
  SetDlgItemInt(dialog, IDC_PRINT_FIRST_PAGE, 1, FALSE);
  Enable(dialog, IDC_PRINT_FIRST_PAGE, false);
  Enable(dialog, IDC_PRINT_LAST_PAGE, false);
  // The "some" button has the id after its "all" button, so adding 1 selects it.
  CheckRadioButton(dialog, IDC_PRINT_ALL_ROWS, IDC_PRINT_SOME_ROWS, IDC_PRINT_ALL_ROWS + (setup.restrictRows != 0 ? 1 : 0));
  CheckRadioButton(dialog, IDC_PRINT_ALL_COLUMNS, IDC_PRINT_SOME_COLUMNS,
                   IDC_PRINT_ALL_COLUMNS + (setup.restrictColumns != 0 ? 1 : 0));
  CheckRadioButton(dialog, IDC_PRINT_ALL_PAGES, IDC_PRINT_SOME_PAGES, IDC_PRINT_ALL_PAGES);
  setup.manualDuplex = 0;
  CheckDlgButton(dialog, IDC_PRINT_DUPLEX, 0);
  SetDlgItemInt(dialog, IDC_PRINT_COPIES, static_cast<UINT>(setup.copies), FALSE);
  SetDlgItemInt(dialog, IDC_PRINT_PAGE_NUMBER, 1, FALSE);
  RecountDialogPages(dialog);
  // Comes last because it settles which page controls are usable, given the restrictions the table
  // came with.
  SetPageControls(dialog, NothingRestricted());
}

// The result is what RunPrintDialog compares with 1: 1 accepts, anything else puts the old page
// setup back.
void EndPrintDialog(HWND dialog, int result) {
  RemoveProp(dialog, kHelpProperty);
  EndDialog(dialog, result);
}

// Greyed fields still hold their text, so all the fields are read whether or not a restriction is
// on. The values go into the table before they are checked; after a refusal they stay there until
// the next OK or until Cancel restores the saved copy.
void PrintDialogOk(HWND dialog) {
  PageSetup& setup = Setup();
  setup.copies = ReadNumber(dialog, IDC_PRINT_COPIES);
  setup.printArea.top = ReadNumber(dialog, IDC_PRINT_FIRST_ROW);
  setup.printArea.bottom = ReadNumber(dialog, IDC_PRINT_LAST_ROW);
  setup.firstPageToPrint = ReadNumber(dialog, IDC_PRINT_FIRST_PAGE);
  setup.lastPageToPrint = ReadNumber(dialog, IDC_PRINT_LAST_PAGE);
  setup.printArea.left = ReadColumn(dialog, IDC_PRINT_FIRST_COLUMN);
  setup.firstPageNumber = ReadNumber(dialog, IDC_PRINT_PAGE_NUMBER);
  setup.printArea.right = ReadColumn(dialog, IDC_PRINT_LAST_COLUMN);
  // Rows 1..16384 and columns A..IV only: the loop would walk anything else into the void.
  if (!CheckPrintRanges(&setup)) {
    ShowMessage(dialog, IDS_BAD_PRINT_RANGE);
    // Returns without ending the dialog, so the user can correct the fields.
    return;
  }
  EndPrintDialog(dialog, 1);
}

// Both range displays again with the current choices.
void ShowRanges(HWND dialog) {
  ShowPrintRowRange(dialog, Setup().restrictRows == 0);
  ShowPrintColumnRange(dialog, Setup().restrictColumns == 0);
}

void PrintDialogCommand(HWND dialog, WORD id, WORD code) {
  PageSetup& setup = Setup();
  switch (id) {
    case IDC_PRINT_ALL_ROWS:
    case IDC_PRINT_SOME_ROWS:
    case IDC_PRINT_ALL_COLUMNS:
    case IDC_PRINT_SOME_COLUMNS: {
      // The rows' pair of buttons or the columns': one restriction each.
      const bool rows = id == IDC_PRINT_ALL_ROWS || id == IDC_PRINT_SOME_ROWS;
      const WORD some = rows ? IDC_PRINT_SOME_ROWS : IDC_PRINT_SOME_COLUMNS;
      // The pair's own first and last ids limit the change, so the other pair keeps its choice.
      CheckRadioButton(dialog, rows ? IDC_PRINT_ALL_ROWS : IDC_PRINT_ALL_COLUMNS, some, id);
      std::int16_t& restricted = rows ? setup.restrictRows : setup.restrictColumns;
      // Must be stored before the two calls below, which both depend on it: one shows the range,
      // the other decides whether pages may be chosen.
      restricted = id == some ? 1 : 0;
      (rows ? ShowPrintRowRange : ShowPrintColumnRange)(dialog, restricted == 0);
      SetPageControls(dialog, NothingRestricted());
      break;
    }
    case IDC_PRINT_ALL_PAGES:
      CheckRadioButton(dialog, IDC_PRINT_ALL_PAGES, IDC_PRINT_SOME_PAGES, id);
      setup.allPages = 1;
      Enable(dialog, IDC_PRINT_FIRST_PAGE, false);
      Enable(dialog, IDC_PRINT_LAST_PAGE, false);
      SetPageChoiceAll(dialog, true);
      break;
    case IDC_PRINT_SOME_PAGES:
      CheckRadioButton(dialog, IDC_PRINT_ALL_PAGES, IDC_PRINT_SOME_PAGES, id);
      setup.allPages = 0;
      // Greys the row and column side first; the page fields are then opened, the only place where
      // they become editable.
      SetPageChoiceAll(dialog, false);
      Enable(dialog, IDC_PRINT_FIRST_PAGE, true);
      Enable(dialog, IDC_PRINT_LAST_PAGE, true);
      break;
    case IDC_PRINT_DUPLEX:
      // The flag in the page setup is what toggles, and the box is then drawn from it.
      setup.manualDuplex = setup.manualDuplex != 0 ? 0 : 1;
      CheckDlgButton(dialog, IDC_PRINT_DUPLEX, setup.manualDuplex);
      // A click on duplex also returns the page choice to all pages.
      SetPageControls(dialog, NothingRestricted());
      break;
    case IDC_PRINT_PAGE_NUMBER:
      if (code == EN_CHANGE) {
        const std::int16_t number = ReadNumber(dialog, IDC_PRINT_PAGE_NUMBER);
        // Stops the echo: only a number that differs from the stored one is taken, so writes made
        // by the dialog itself end here.
        if (number != setup.firstPageNumber) {
          setup.firstPageNumber = number;
          // Stored before the field is written, so the EN_CHANGE from the first page field finds
          // no difference. A new page number of 3 thus starts the range at 3 and moves the last
          // page with the recount.
          setup.firstPageToPrint = number;
          SetDlgItemInt(dialog, IDC_PRINT_FIRST_PAGE, static_cast<UINT>(number), FALSE);
          RecountDialogPages(dialog);
        }
      }
      break;
    case IDC_PRINT_FIRST_PAGE:
      if (code == EN_CHANGE) {
        const std::int16_t number = ReadNumber(dialog, IDC_PRINT_FIRST_PAGE);
        if (number != setup.firstPageToPrint) {
          setup.firstPageToPrint = number;
          // Shows the stored last page again, so a last page typed before the first one is
          // replaced.
          SetDlgItemInt(dialog, IDC_PRINT_LAST_PAGE, static_cast<UINT>(setup.lastPageToPrint), FALSE);
        }
      }
      break;
    case IDC_PRINT_PAGE_SETUP:
      // Works on the same page setup that this dialog is editing, so an OK there shows up here at
      // once, and a later Cancel here undoes it with the rest.
      RunPageSetupDialog(dialog, &Setup());
      RecountDialogPages(dialog);
      // Printing objects or not can move the last used row and column, so both ranges are worked
      // out again.
      ShowRanges(dialog);
      break;
    case IDC_PRINT_SETUP:
      // True means another default printer was stored, and page breaks depend on the printer. The
      // caption and the count below are renewed in either case.
      if (RunPrinterSetup(dialog)) RepaginateTables();
      SetDlgItemText(dialog, IDC_PRINT_PRINTER, printJob.printerCaption);
      RecountDialogPages(dialog);
      break;
    case IDOK:
      PrintDialogOk(dialog);
      break;
    case IDCANCEL:
      EndPrintDialog(dialog, 0);
      break;
    default: break;
  }
}

// ---- Page setup ------------------------------------------------------------------------------

UnitFieldSet* Fields(HWND dialog) { return GETDUNZADIALOGWALCTL(dialog); }

// The unit selector beside a margin field (its id + 2): the units, each with its code.
struct UnitChoice {
  // Stored as the item's data, so the unit is found by its code and not by its position in the
  // list.
  WORD code;
  const char* name;
};
constexpr UnitChoice kUnitChoices[] = {{UNIT_INCHES, "Inches"},
                                       {UNIT_CENTIMETRES, "Centimetres"},
                                       {UNIT_MILLIMETRES, "Millimetres"},
                                       {UNIT_POINTS, "Points"}};

// Fills the box on first use only, so it can be called again for every change of unit without
// doubling the entries. A unit that is not in the list leaves the selection as it was.
void SelectUnit(HWND dialog, int selector, WORD unit) {
  const HWND box = GetDlgItem(dialog, selector);
  if (SendMessage(box, CB_GETCOUNT, 0, 0) <= 0) {
    for (const UnitChoice& choice : kUnitChoices) {
      const LRESULT index = SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.name));
      // A negative index means the string was not added, so there is no item to give a code to.
      if (index >= 0) SendMessage(box, CB_SETITEMDATA, static_cast<WPARAM>(index), choice.code);
    }
  }
  const LRESULT count = SendMessage(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (static_cast<WORD>(SendMessage(box, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == unit) {
      // Selecting by message sends no CBN_SELCHANGE, so this does not start SpreadLeftUnit again.
      SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
  }
}

// The unit chosen in a selector; `fallback` without a choice.
WORD ChosenUnit(HWND dialog, int selector, WORD fallback) {
  const LRESULT index = SendDlgItemMessage(dialog, selector, CB_GETCURSEL, 0, 0);
  if (index < 0) return fallback;
  return static_cast<WORD>(SendDlgItemMessage(dialog, selector, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

// A field takes the unit, keeping its length.
void SetFieldUnit(HWND dialog, UnitFieldSet* fields, int id, WORD unit) {
  long value = 0;
  // Read before the unit changes and written back after it, so the same length appears in the new
  // unit. A field that cannot be read, such as an empty one, gets the unit but no value.
  const bool read = ReadUnitFieldValue(fields, id, &value) != 0;
  SetUnitFieldType(fields, id, unit, 0);
  SelectUnit(dialog, id + 2, unit);
  if (read) SetUnitFieldValue(fields, id, value);
}

// Reads the working copy, which RunPageSetupDialog must have filled before the dialog opens.
void InitPageSetupDialog(HWND dialog) {
  const PageSetup& work = printDialogs.pageWork;
  SetProp(dialog, kHelpProperty, kPageSetupHelpId);
  UnitFieldSet* fields = Fields(dialog);
  const WORD unit = static_cast<WORD>(engineSettings.sizeType & 0xFF);
  for (int i = 0; i < 4; ++i) {
    SetUnitFieldType(fields, kMarginFields[i], unit, 0);
    SelectUnit(dialog, kMarginFields[i] + 2, unit);
    // Margins are stored in twips, 1440 to the inch, and the fields take thousandths of an inch:
    // 1080 twips become 1080 * 1000 / 1440 = 750. The unit is set first, so the value is shown in
    // it.
    SetUnitFieldValue(fields, kMarginFields[i], MulDiv(work.margins[i], 1000, 1440));
  }
  // One less than the buffer, which leaves room for the terminator when OK reads the text.
  SendDlgItemMessage(dialog, IDC_PAGE_HEADER, EM_LIMITTEXT, PAGE_TEXT_SIZE - 1, 0);
  SendDlgItemMessage(dialog, IDC_PAGE_FOOTER, EM_LIMITTEXT, PAGE_TEXT_SIZE - 1, 0);
  if (work.hasHeader != 0) SetDlgItemText(dialog, IDC_PAGE_HEADER, work.header);
  if (work.hasFooter != 0) SetDlgItemText(dialog, IDC_PAGE_FOOTER, work.footer);
  CheckDlgButton(dialog, IDC_PAGE_OBJECTS, work.printObjects != 0 ? 1 : 0);
  CheckDlgButton(dialog, IDC_PAGE_BORDERS, work.printBorders != 0 ? 1 : 0);
  CheckDlgButton(dialog, IDC_PAGE_SHADING, work.printShading != 0 ? 1 : 0);
  CheckDlgButton(dialog, IDC_PAGE_GRID, work.printGridLines != 0 ? 1 : 0);
  CheckDlgButton(dialog, IDC_PAGE_HEADINGS, work.printHeadings != 0 ? 1 : 0);
}

// Maps a check box to its flag in the working copy, so one piece of code toggles all five. Null
// tells the dialog procedure that the id is some other control.
std::int16_t* OptionOf(WORD id) {
  PageSetup& work = printDialogs.pageWork;
  switch (id) {
    case IDC_PAGE_OBJECTS: return &work.printObjects;
    case IDC_PAGE_GRID: return &work.printGridLines;
    case IDC_PAGE_BORDERS: return &work.printBorders;
    case IDC_PAGE_SHADING: return &work.printShading;
    case IDC_PAGE_HEADINGS: return &work.printHeadings;
    default: return nullptr;
  }
}

// The left field's unit for all four, each keeping its length.
void SpreadLeftUnit(HWND dialog) {
  UnitFieldSet* fields = Fields(dialog);
  // With nothing selected the left field's present unit is used, which still brings the other
  // three into line.
  const WORD unit = ChosenUnit(dialog, IDC_MARGIN_LEFT_UNIT, GetUnitFieldType(fields, IDC_MARGIN_LEFT));
  for (WORD id : kMarginFields) SetFieldUnit(dialog, fields, id, unit);
}

// The printable area of the printer in twips (the margins are measured inside it).
void PrintablePage(std::int32_t* width, std::int32_t* height) {
  // Without a printer the screen's measures stand in, so the margins can still be checked. For
  // example, 2400 dots at 300 per inch are 2400 * 1440 / 300 = 11520 twips, or 8 inches.
  const HDC ic = lifecycle.printerIC != 0 ? lifecycle.printerIC : lifecycle.displayIC;
  const int dpiX = GetDeviceCaps(ic, LOGPIXELSX), dpiY = GetDeviceCaps(ic, LOGPIXELSY);
  *width = dpiX > 0 ? MulDiv(GetDeviceCaps(ic, HORZRES), 1440, dpiX) : 0;
  *height = dpiY > 0 ? MulDiv(GetDeviceCaps(ic, VERTRES), 1440, dpiY) : 0;
}

// Everything that can refuse comes before the first write to the working copy, so a refused OK
// leaves the dialog open with that copy as it was.
void PageSetupOk(HWND dialog) {
  UnitFieldSet* fields = Fields(dialog);
  if (ValidateUnitFields(fields) == 0) return;
  PageSetup& work = printDialogs.pageWork;
  // Collected here first, so a bad fourth field does not leave three new margins behind.
  std::int16_t margins[4];
  for (int i = 0; i < 4; ++i) {
    long value = 0;
    if (ReadUnitFieldValue(fields, kMarginFields[i], &value) == 0) {  // an empty margin is no length
      MessageBeep(0);
      SetFocus(GetDlgItem(dialog, kMarginFields[i]));
      return;
    }
    // Limits the length to 100 inches before the conversion, which keeps the product in range: 750
    // becomes 1080 twips, the limit 144000.
    const std::int32_t twips = MulDiv(static_cast<int>(std::clamp<long>(value, -100000, 100000)), 1440, 1000);
    // Narrowed by hand because the plain cast would wrap: 30000 gives 43200 twips, stored as 32767
    // and not as a negative number. Any negative length becomes -1.
    margins[i] = static_cast<std::int16_t>(twips < 0 ? -1 : (twips > 32767 ? 32767 : twips));
  }
  // Margins that leave less than an inch would give pages with no room for a cell.
  std::int32_t width = 0, height = 0;
  PrintablePage(&width, &height);
  if (!MarginsLeavePrintableArea(margins, width, height)) {
    ShowMessage(dialog, IDS_BAD_MARGINS);
    return;
  }
  std::memcpy(work.margins, margins, sizeof margins);
  // The unit belongs to the engine and not to the page setup, so it stays changed even when the
  // print dialog around this one is cancelled.
  engineSettings.sizeType = static_cast<WORD>(GetUnitFieldType(fields, IDC_MARGIN_LEFT) & 0xFF);
  GetDlgItemText(dialog, IDC_PAGE_HEADER, work.header, PAGE_TEXT_SIZE);
  GetDlgItemText(dialog, IDC_PAGE_FOOTER, work.footer, PAGE_TEXT_SIZE);
  // The flags follow from the text, so clearing a field is how a header or footer is switched off.
  work.hasHeader = work.header[0] != '\0' ? 1 : 0;
  work.hasFooter = work.footer[0] != '\0' ? 1 : 0;
  TableRecord* table = tables.currentTable;
  if (table != nullptr && work.printObjects != table->pageSetup.printObjects) {
    // Goes into the table before OK has copied the rest, because the two calls below take no
    // arguments and work from the current table. Only the right and bottom edges are renewed.
    table->pageSetup.printObjects = work.printObjects;
    work.printArea.right = GetPrintLastColumn();
    work.printArea.bottom = GetPrintLastRow();
  }
  RemoveProp(dialog, kHelpProperty);
  EndDialog(dialog, 1);
}

// The heading font is changed on the table at once: Cancel no longer undoes everything, and says so.
void HeadingFontChosen(HWND dialog) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return;
  // A result of 0 leaves the headings alone and keeps the Cancel button's text.
  if (coreServices.runFontDialog(dialog, &table->headingAttributes, LoadUiString(IDS_HEADING_FONT_TITLE)) == 0) return;
  // The strips are measured for the new font before the grid is asked to repaint.
  MeasureHeadingStrips(1);
  if (table->gridWindow != 0) InvalidateRect(table->gridWindow, nullptr, TRUE);
  SetDlgItemText(dialog, IDCANCEL, LoadUiString(IDS_CANCEL_AS_CLOSE));
}

}  // namespace

BOOL SETPRINTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitPrintDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      // The 16-bit packing of WM_COMMAND: the control's id is in wParam and the notification code
      // in the high word of lParam.
      PrintDialogCommand(dialog, static_cast<WORD>(wParam), HIWORD(lParam));
      return TRUE;
    default: return FALSE;
  }
}

BOOL PAGESETUPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitPageSetupDialog(dialog);
      return TRUE;
    case WM_COMMAND: {
      const WORD id = static_cast<WORD>(wParam);
      // The check boxes are tried first; an id that is none of them falls through to the other
      // controls.
      if (std::int16_t* option = OptionOf(id); option != nullptr) {
        *option = *option != 0 ? 0 : 1;
        CheckDlgButton(dialog, id, static_cast<UINT>(*option));
      } else if (id == IDC_MARGIN_LEFT_UNIT) {
        // Only a change in the left selector is acted on; the other three follow it.
        if (HIWORD(lParam) == CBN_SELCHANGE) SpreadLeftUnit(dialog);
      } else if (id == IDC_PAGE_HEADING_FONT) {
        HeadingFontChosen(dialog);
      } else if (id == IDOK) {
        PageSetupOk(dialog);
      } else if (id == IDCANCEL) {
        RemoveProp(dialog, kHelpProperty);
        EndDialog(dialog, 0);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

bool RunPrintDialog(HWND owner) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return false;
  // A full copy taken before the first click, since the dialog edits the table directly.
  const PageSetup saved = table->pageSetup;
  const CellRange& area = table->pageSetup.printArea;
  // Must be stored before the dialog opens; these are the numbers that "some rows" and "some
  // columns" return to.
  printDialogs.openFirstColumn = area.left;
  printDialogs.openLastColumn = area.right;
  printDialogs.openFirstRow = area.top;
  printDialogs.openLastRow = area.bottom;
  const bool ok = DUNZADIALOGBOX(lifecycle.resourceInstance, IDD_PRINT, owner, SETPRINTDLGPROC) == 1;
  // The dialog's procedures may have selected another table: the one printed is current again.
  if (tables.currentTable != table) SelectTable(table->tableWindow);
  // Restored before the page breaks are computed, so after a Cancel they match the old settings.
  if (!ok) table->pageSetup = saved;
  if (engineSettings.showPageBreaks != 0) ComputePageBreaks(1);
  return ok;
}

bool RunPageSetupDialog(HWND owner, PageSetup* setup) {
  // The dialog sees only this copy, so after a Cancel the caller's page setup needs no repair.
  printDialogs.pageWork = *setup;
  const bool ok =
      DUNZADIALOGBOXEX(lifecycle.resourceInstance, IDD_PAGE_SETUP, PAGE_SETUP_FIELDS, owner, PAGESETUPDLGPROC) == 1;
  if (!ok) return false;
  *setup = printDialogs.pageWork;
  // Comes after the values are copied back, so the breaks are computed from the new margins and
  // options.
  if (engineSettings.showPageBreaks != 0) ComputePageBreaks(1);
  return true;
}

void PrintCommand(HWND owner) {
  // Comes before the dialog, which takes the print area it finds as its opening range.
  SetPrintAreaFromSelection();
  if (!RunPrintDialog(owner)) return;
  // A table is certain to be current here, as RunPrintDialog returns false without one.
  if (tables.currentTable->pageSetup.manualDuplex == 0) {
    PrintPages(1, 0, 0, PARITY_ALL);
    return;
  }
  // The two passes are asked for separately, so declining the odd pages still offers the even
  // ones.
  if (AskDuplexQuestion(owner, 1) != 0) PrintPages(1, 0, 0, PARITY_ODD);
  if (AskDuplexQuestion(owner, 2) != 0) PrintPages(1, 0, 0, PARITY_EVEN);
}

void PageSetupCommand(HWND owner) {
  if (tables.currentTable != nullptr) RunPageSetupDialog(owner, &tables.currentTable->pageSetup);
}
