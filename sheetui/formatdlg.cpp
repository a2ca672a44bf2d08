// The format dialogs (formatdlg.h).
#include "sheetui/formatdlg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/fonts.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/cells.h"
#include "core/describe.h"
#include "core/tablemessages.h"
#include "core/styles.h"
#include "numfmt/formatdialog.h"
#include "core/table.h"
#include "platform/gdi/gdi.h"
#include "platform/host/dialogs.h"
#include "platform/suite/suite.h"
#include "platform/suite/unitfield.h"
#include "platform/user/user.h"
#include "render/borderdlg.h"
#include "render/celltext.h"
#include "sheetui/rangeformat.h"
#include "sheetui/toolbars.h"

// Runs the modal dialogs for row height, column width, font, alignment and styles, and applies the
// last three to the current table's selection. Each Run function copies the caller's values into
// its own part of formatDialogs, lets the dialog procedure edit that copy, and writes back only
// after OK. This state is global because dialog procedures get no context pointer, so two dialogs
// of one kind must not be nested. The Style dialog does open the Font and Alignment dialogs, which
// works because each has a separate part. The table commands at the end collect the selection's
// attributes, run a dialog and apply the result.
FormatDialogsState formatDialogs;

// The Style dialog enables Merge and Save only when all four function pointers in here are set;
// see StyleFilesReachable.
StyleFileHooks styleFileHooks;

void ResetFormatDialogsState() { formatDialogs = FormatDialogsState{}; }

namespace {

// Window property that carries the dialog's help id. SetHelpId adds it in WM_INITDIALOG and
// EndWithHelp takes it off again.
constexpr const char* kHelpProperty = "QMXHelpID";
constexpr UINT WM_SAMPLE = WM_USER + 1;  // Font: redraw the sample; size dialogs: check 205 again

void SetHelpId(HWND dialog, WORD id) { SetProp(dialog, kHelpProperty, id); }
// Every OK and Cancel path closes through here, because Windows expects a window's properties to
// be removed before the window is destroyed.
void EndWithHelp(HWND dialog, int result) {
  RemoveProp(dialog, kHelpProperty);
  EndDialog(dialog, result);
}

// ---- Row Height and Column Width ----------------------------------------------------------------

long TwipsToThousandths(int twips) { return MulDiv(1000, twips, 1440); }
// Inverse of TwipsToThousandths, with 1440 twips or 1000 thousandths to the inch. MulDiv rounds to
// nearest, so a round trip can drift: 1160 twips show as 806 thousandths, and 806 converts back to
// 1161 twips. SizeDialogProc therefore compares in thousandths before it converts.
int ThousandthsToTwips(long thousandths) { return MulDiv(1440, static_cast<int>(thousandths), 1000); }

// Shared body of the row height and column width procedures, which differ only in help id and
// maximum. Values are held in twips in the state and in thousandths of an inch in the unit field.
// The procedures must try SizeFieldChanged first, since edit notifications for the value field
// fall to the default case here.
BOOL SizeDialogProc(HWND dialog, UINT message, WPARAM wParam, WORD helpId, long maximum) {
  auto& state = formatDialogs.size;
  switch (message) {
    case WM_INITDIALOG: {
      SetHelpId(dialog, helpId);
      UnitFieldSet* units = GETDUNZADIALOGWALCTL(dialog);
      SetUnitFieldType(units, IDC_SIZE_VALUE, engineSettings.sizeType, IDC_SIZE_UNIT);
      SetUnitFieldLimits(units, IDC_SIZE_VALUE, 0, maximum);
      // Differing sizes in the selection start as an empty field with OK disabled; typing a value
      // or choosing the standard size clears `mixed` and enables OK.
      if (state.mixed != 0) {
        SetDlgItemText(dialog, IDC_SIZE_VALUE, "");
      } else {
        SetUnitFieldValue(units, IDC_SIZE_VALUE, TwipsToThousandths(state.size));
      }
      // Has to follow the setting of the field: a change of its text sends EN_CHANGE, and
      // SizeFieldChanged then clears this check box.
      CheckDlgButton(dialog, IDC_SIZE_STANDARD, state.mixed == 0 && state.size == state.standard ? 1 : 0);
      EnableWindow(GetDlgItem(dialog, IDOK), state.mixed == 0);
      return TRUE;
    }
    case WM_SAMPLE:
      if (wParam == 1) CheckDlgButton(dialog, IDC_SIZE_STANDARD, 1);
      return TRUE;
    case WM_COMMAND:
      switch (wParam) {
        case IDC_SIZE_STANDARD:
          // Cleared before the field is filled, so the selection counts as having one size from
          // here on.
          state.mixed = 0;
          SetUnitFieldValue(GETDUNZADIALOGWALCTL(dialog), IDC_SIZE_VALUE, TwipsToThousandths(state.standard));
          // Filling the field sends EN_CHANGE, which unchecks the box. The posted message arrives
          // after that and checks it again.
          PostMessage(dialog, WM_SAMPLE, 1, 0);
          return TRUE;
        case IDOK: {
          UnitFieldSet* units = GETDUNZADIALOGWALCTL(dialog);
          // A value that fails validation leaves the dialog open with the state untouched.
          if (ValidateUnitFields(units) == 0) return TRUE;
          long value = 0;
          if (ReadUnitFieldValue(units, IDC_SIZE_VALUE, &value) == 0) {
            // An empty field with OK enabled: the size stays.
            value = TwipsToThousandths(state.size);
          }
          // A value that shows the size or the standard size is that size, not its rounding.
          if (value == TwipsToThousandths(state.standard)) {
            // With a standard of 1160 twips the field shows 806; left alone, that must give 1160
            // again and not the 1161 that conversion would yield.
            state.size = state.standard;
          } else if (value != TwipsToThousandths(state.size)) {
            state.size = static_cast<std::int16_t>(ThousandthsToTwips(value));
          }
          // The unit chosen here becomes the starting unit of the next size or alignment dialog.
          // Cancel leaves the old one.
          engineSettings.sizeType = GetUnitFieldType(units, IDC_SIZE_VALUE);
          EndWithHelp(dialog, 1);
          return TRUE;
        }
        case IDCANCEL:
          EndWithHelp(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// EN_CHANGE of the size field (the notification code rides in lParam's high word).
bool SizeFieldChanged(HWND dialog, WPARAM wParam, LPARAM lParam) {
  // The id is tested together with the code because other controls' notifications come through the
  // same message; false passes them on to SizeDialogProc.
  if (wParam != IDC_SIZE_VALUE || HIWORD(lParam) != EN_CHANGE) return false;
  auto& state = formatDialogs.size;
  const bool empty = GetWindowTextLength(GetDlgItem(dialog, IDC_SIZE_VALUE)) == 0;
  // Empty text blocks OK only while the selection is mixed, as there is then no single size to
  // fall back on.
  EnableWindow(GetDlgItem(dialog, IDOK), !(empty && state.mixed != 0));
  if (!empty) {
    state.mixed = 0;
    // Typed text no longer stands for the standard size, even if the number happens to agree; OK
    // compares the values again.
    CheckDlgButton(dialog, IDC_SIZE_STANDARD, 0);
  }
  return true;
}

// Puts the caller's size in the shared state and runs the dialog. Returns 1 and writes *size only
// when OK left a definite size that differs from the one passed in; otherwise the caller has
// nothing to apply.
int RunSizeDialog(HWND owner, std::int16_t* size, int mixed, std::int16_t standard, WORD templateId, WORD extraId,
                  DLGPROC procedure) {
  auto& state = formatDialogs.size;
  state.size = *size;
  state.standard = standard;
  state.mixed = static_cast<std::int16_t>(mixed != 0 ? 1 : 0);
  const int result = DUNZADIALOGBOXEX(GetSuiteDialogInstance(), templateId, extraId, owner, procedure);
  if (result != 1 || state.mixed != 0 || state.size == *size) return 0;
  *size = state.size;
  return 1;
}

// ---- Font ---------------------------------------------------------------------------------------

constexpr int kFaceTextSize = 28;

// The faces and sizes as the controls read: face index (255 none or unknown), size (255 none).
struct FontReading {
  bool determinate = false;
  char faceName[kFaceTextSize] = "";
  BYTE size = 255;
  bool sizeValid = true;  // a size text that gives 1..254, or none
};

// The leading decimal number of a text; 0 when it does not begin with a digit, capped at 65535.
long LeadingNumber(const char* text) {
  // The cap is applied after each digit, so a long run of digits cannot overflow: the largest
  // intermediate value is 655359. "12pt" gives 12, "abc" gives 0 and "99999" gives 65535.
  long value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), 65535L);
  return value;
}

// Besides returning the face and size as read, this brings font.attributes up to date with the
// style words and the size, so both the sample and OK work from current values. The face index is
// left alone, since the name may not be in the face table yet.
FontReading ReadFontControls(HWND dialog) {
  auto& font = formatDialogs.font;
  FontReading reading;
  GetDlgItemText(dialog, IDC_FONT_FACE, reading.faceName, kFaceTextSize);
  char sizeText[16] = "";
  GetDlgItemText(dialog, IDC_FONT_SIZE, sizeText, sizeof sizeText);
  if (sizeText[0] != 0) {
    const long size = LeadingNumber(sizeText);
    // An empty text skips this test and counts as valid with size 255, while "0", "255" or a text
    // without leading digits is invalid. 255 is reserved as the mark for no size.
    reading.sizeValid = size >= 1 && size <= 254;
    reading.size = reading.sizeValid ? static_cast<BYTE>(size) : 255;
  }
  // The low four bits are rebuilt from the style words and the high four are kept. A word of 2
  // (mixed) packs as a clear bit; the mixed state survives only in font.style.
  font.attributes.styleBits = static_cast<BYTE>((font.attributes.styleBits & ~0x0F) | PackStyleBits(&font.style));
  if (reading.size != 255) {
    font.attributes.pointSize = reading.size;
    // Command 0 refreshes the script size for the new point size and does not touch the offset.
    ComputeScriptOffset(0, reading.size, &font.attributes.scriptOffset, &font.attributes.scriptSize);
  }
  reading.determinate = reading.faceName[0] != 0 && reading.size != 255;
  return reading;
}

// The face's index in currentTable's face table, without adding it; 255 when it is not there.
BYTE KnownFaceIndex(const char* name) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr || name[0] == 0) return 255;
  const WORD index = FindFaceName(table->faceTable, table->faceCount, name);
  return index < table->faceCount && index < 255 ? static_cast<BYTE>(index) : 255;
}

// Chooses the printer's information context when the table measures on the printer, so the size
// list offers what that device has for the face.
HDC FontMeasuringContext() {
  TableRecord* table = tables.currentTable;
  return table != nullptr && table->measureOnPrinter != 0 ? lifecycle.printerIC : lifecycle.displayIC;
}

// Rebuilds the size list for the face now in the face combo. A keepIndex of 0 or more selects that
// entry, or the first one if the new list is shorter; -1 selects nothing and leaves the size to
// the caller.
void FillSizesForSelectedFace(HWND dialog, int keepIndex) {
  char face[kFaceTextSize] = "";
  GetDlgItemText(dialog, IDC_FONT_FACE, face, kFaceTextSize);
  HWND sizes = GetDlgItem(dialog, IDC_FONT_SIZE);
  SendMessage(sizes, CB_RESETCONTENT, 0, 0);
  FillSizeList(FontMeasuringContext(), sizes, face);
  if (keepIndex >= 0) {
    const int count = static_cast<int>(SendMessage(sizes, CB_GETCOUNT, 0, 0));
    if (count > 0) SendMessage(sizes, CB_SETCURSEL, static_cast<WPARAM>(keepIndex < count ? keepIndex : 0), 0);
  }
}

// Shows a size whether or not the face lists it: a listed one is selected, another goes into the
// edit part as text. 255 means no common size and leaves the combo as it is.
void ShowSizeText(HWND dialog, BYTE size) {
  if (size == 255) return;
  char text[8];
  wsprintf(text, "%d", static_cast<int>(size));
  const LRESULT index = SendDlgItemMessage(dialog, IDC_FONT_SIZE, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text));
  if (index != CB_ERR) {
    SendDlgItemMessage(dialog, IDC_FONT_SIZE, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  } else {
    SetDlgItemText(dialog, IDC_FONT_SIZE, text);
  }
}

// Maps bold (word 0) and italic (word 1) to the list position: 0 neither, 1 bold, 2 both, 3
// italic. When either word is mixed no case fits, and -1 clears the selection.
void SelectStyleEntry(HWND dialog) {
  const auto& w = formatDialogs.font.style.words;
  int entry = -1;
  if (w[0] == 0 && w[1] == 0) entry = 0;
  if (w[0] == 1 && w[1] == 0) entry = 1;
  if (w[0] == 1 && w[1] == 1) entry = 2;
  if (w[0] == 0 && w[1] == 1) entry = 3;
  SendDlgItemMessage(dialog, IDC_FONT_STYLE, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
}

// The style combo's text compared with strings 5131-5134.
void ReadStyleEntry(const char* text) {
  // Bold and italic for strings 5131 to 5134, in the same order as the positions in
  // SelectStyleEntry; change both together.
  static constexpr std::int16_t kPairs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto& w = formatDialogs.font.style.words;
  // Text that matches no style name, such as a half-typed one, leaves both words at 2, which means
  // undetermined.
  w[0] = w[1] = 2;
  for (int i = 0; i < 4; ++i) {
    const char* name = GetSuiteString(static_cast<WORD>(5131 + i));
    if (name[0] != 0 && text[0] != 0 && lstrcmp(name, text) == 0) {
      w[0] = kPairs[i][0];
      w[1] = kPairs[i][1];
    }
  }
}

void ShowScriptChecks(HWND dialog) {
  // The sign of the offset tells the two apart: positive is subscript, negative superscript. A
  // mixed offset leaves both boxes clear.
  const std::int16_t offset = formatDialogs.font.attributes.scriptOffset;
  CheckDlgButton(dialog, IDC_FONT_SUBSCRIPT, offset > 0 && offset != SCRIPT_OFFSET_MIXED ? 1 : 0);
  CheckDlgButton(dialog, IDC_FONT_SUPERSCRIPT, offset < 0 ? 1 : 0);
}

// A click on a mixed box (2) turns the attribute off, as it does for one that is on; a further
// click turns it on.
std::int16_t CycleCheckState(std::int16_t word) { return static_cast<std::int16_t>(word == 0 ? 1 : 0); }

void DrawSample(HWND dialog) {
  auto& font = formatDialogs.font;
  const FontReading reading = ReadFontControls(dialog);
  // With no face or no usable size the previous sample stays on screen, which happens for a moment
  // while the user types.
  if (!reading.determinate) return;
  // Works on a copy: a face already in the table is shown under its index, one not yet there is
  // drawn with the old face, and font.attributes keeps its face until OK.
  TextAttributes shown = font.attributes;
  const BYTE known = KnownFaceIndex(reading.faceName);
  if (known != 255) shown.faceIndex = known;
  DrawFontSample(GetDlgItem(dialog, IDC_FONT_SAMPLE), font.format != nullptr ? font.format->runList : nullptr, &shown,
                 font.sample, font.first, font.count);
}

void InitFontDialog(HWND dialog) {
  auto& font = formatDialogs.font;
  SetHelpId(dialog, HID_FONT_DIALOG);
  if (font.caption != nullptr) SetWindowText(dialog, font.caption);
  // Added in id order because SelectStyleEntry addresses these entries by position.
  for (WORD id = 5131; id <= 5134; ++id) {
    char text[kFaceTextSize];
    if (LoadSuiteString(id, text, sizeof text) > 0) {
      SendDlgItemMessage(dialog, IDC_FONT_STYLE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
  }
  SelectStyleEntry(dialog);
  // The words can be passed on directly: 0, 1 and 2 are also the unchecked, checked and
  // indeterminate button states.
  CheckDlgButton(dialog, IDC_FONT_UNDERLINE, static_cast<UINT>(font.style.words[2]));
  CheckDlgButton(dialog, IDC_FONT_STRIKEOUT, static_cast<UINT>(font.style.words[3]));
  HWND faces = GetDlgItem(dialog, IDC_FONT_FACE);
  FillFaceList(0, faces);
  TableRecord* table = tables.currentTable;
  const BYTE face = font.source != nullptr ? font.source->faceIndex : font.attributes.faceIndex;
  char name[kFaceTextSize] = "";
  // An index of 255 means that the selection has several faces; the name then stays empty and the
  // combo shows none.
  if (face != 255 && table != nullptr) GetFaceName(table->faceTable, table->faceCount, face, name);
  if (name[0] != 0) {
    const LRESULT index =
        SendMessage(faces, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    if (index != CB_ERR) {
      SendMessage(faces, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    } else {
      // A face in the table that this system does not list is still shown by name, so that OK
      // keeps it.
      SetWindowText(faces, name);
    }
  }
  if (SendMessage(faces, CB_GETCURSEL, 0, 0) != CB_ERR || name[0] != 0) {
    // The list is filled before the size is shown, because refilling it resets the combo.
    FillSizesForSelectedFace(dialog, -1);
    if (face != 255) ShowSizeText(dialog, font.attributes.pointSize);
  }
  // Posted, so the sample is drawn once initialization is over and the controls hold their final
  // text.
  PostMessage(dialog, WM_SAMPLE, 0, 0);
  ShowScriptChecks(dialog);
  ShowWindow(GetDlgItem(dialog, 210), SW_HIDE);
  ShowWindow(GetDlgItem(dialog, 211), SW_HIDE);
}

// OK: the face joins the face table now (once); a size outside 1..254 keeps the dialog open.
bool FinishFontDialog(HWND dialog) {
  auto& font = formatDialogs.font;
  const FontReading reading = ReadFontControls(dialog);
  if (!reading.sizeValid) {
    MessageBeep(0);
    HWND sizes = GetDlgItem(dialog, IDC_FONT_SIZE);
    SetFocus(sizes);
    // Selects the whole text, so the next keystroke replaces the rejected size.
    SendMessage(sizes, CB_SETEDITSEL, 0, MAKELONG(0, 0xFFFF));
    return false;
  }
  TableRecord* table = tables.currentTable;
  if (reading.faceName[0] == 0) {
    // An empty face name means no single face was chosen and is stored as 255.
    font.attributes.faceIndex = 255;
  } else if (table != nullptr) {
    BYTE family = 0;
    GetFaceFamily(lifecycle.displayIC, reading.faceName, &family);
    const BYTE index = AddFaceName(&table->faceTable, &table->faceCount, reading.faceName, family);
    if (index == 255) {  // the table is full: the face stays what it was
      MessageBeep(0);
      return false;
    }
    font.attributes.faceIndex = index;
  }
  // Stores 255 when the size was left empty, which ReadFontControls by itself does not write into
  // the attributes.
  font.attributes.pointSize = reading.size;
  return true;
}

int SizeIndex(HWND dialog) { return static_cast<int>(SendDlgItemMessage(dialog, IDC_FONT_SIZE, CB_GETCURSEL, 0, 0)); }

// Handles one control notification. Cases that leave the switch by break changed something visible
// and get a new sample; the others return directly.
BOOL FontCommand(HWND dialog, WORD id, WORD code) {
  auto& font = formatDialogs.font;
  switch (id) {
    case IDC_FONT_FACE:
      if (code == CBN_SELCHANGE) {
        int keep = SizeIndex(dialog);
        // A size that was typed and not picked has no list index, so the new face's first size is
        // selected. Without any size so far, none is.
        if (keep < 0 && font.attributes.pointSize != 255) keep = 0;
        FillSizesForSelectedFace(dialog, keep);
      } else if (code != CBN_EDITCHANGE) {
        return FALSE;
      }
      break;
    case IDC_FONT_SIZE:
      if (code != CBN_SELCHANGE && code != CBN_EDITCHANGE) return FALSE;
      break;
    case IDC_FONT_UNDERLINE:
    case IDC_FONT_STRIKEOUT: {
      std::int16_t& word = font.style.words[id == IDC_FONT_UNDERLINE ? 2 : 3];
      // The word is the source of truth; the check box is set from it and is not read back.
      word = CycleCheckState(word);
      CheckDlgButton(dialog, id, static_cast<UINT>(word));
      break;
    }
    case IDC_FONT_SUBSCRIPT:
    case IDC_FONT_SUPERSCRIPT:
      // Both boxes share one offset, so turning one on turns the other off; ShowScriptChecks then
      // redraws the pair.
      ComputeScriptOffset(id, font.attributes.pointSize, &font.attributes.scriptOffset, &font.attributes.scriptSize);
      ShowScriptChecks(dialog);
      break;
    case IDC_FONT_COLOUR:
      if (!PickColour(dialog, IDC_FONT_COLOUR, IDS_FONT_COLOUR_TITLE, &font.attributes.colour)) return TRUE;
      InvalidateRect(GetDlgItem(dialog, IDC_FONT_COLOUR), nullptr, FALSE);
      UpdateWindow(GetDlgItem(dialog, IDC_FONT_COLOUR));
      break;
    case IDC_FONT_STYLE: {
      char text[kFaceTextSize] = "";
      if (code == CBN_SELCHANGE) {
        // At CBN_SELCHANGE the edit part still has the old text, so the new entry is read from the
        // list. The length excludes the NUL, so fewer than 28 characters fit the buffer.
        const LRESULT index = SendDlgItemMessage(dialog, IDC_FONT_STYLE, CB_GETCURSEL, 0, 0);
        if (index != CB_ERR &&
            SendDlgItemMessage(dialog, IDC_FONT_STYLE, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) <
                kFaceTextSize) {
          SendDlgItemMessage(dialog, IDC_FONT_STYLE, CB_GETLBTEXT, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(text));
        }
      } else if (code == CBN_EDITCHANGE) {
        GetDlgItemText(dialog, IDC_FONT_STYLE, text, kFaceTextSize);
      } else {
        return FALSE;
      }
      ReadStyleEntry(text);
      break;
    }
    case IDOK:
      if (!FinishFontDialog(dialog)) return TRUE;
      EndWithHelp(dialog, 1);
      return TRUE;
    case IDCANCEL:
      EndWithHelp(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
  // Posted and not sent, because a combo updates its edit part only after the notification
  // returns, and the sample reads that text.
  PostMessage(dialog, WM_SAMPLE, 0, 0);
  return TRUE;
}

}  // namespace

// ---- Public --------------------------------------------------------------------------------------

BOOL BXHEIGHTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && SizeFieldChanged(dialog, wParam, lParam)) return TRUE;
  return SizeDialogProc(dialog, message, wParam, HID_ROW_HEIGHT_DIALOG, ROW_HEIGHT_MAX_THOUSANDTHS);
}

BOOL BXWIDTHDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && SizeFieldChanged(dialog, wParam, lParam)) return TRUE;
  return SizeDialogProc(dialog, message, wParam, HID_COLUMN_WIDTH_DIALOG, COLUMN_WIDTH_MAX_THOUSANDTHS);
}

int RunRowHeightDialog(HWND owner, std::int16_t* size, int mixed) {
  const TableRecord* table = tables.currentTable;
  // 320 twips stand in for the row height when there is no current table; column width uses 1160
  // in the same way.
  const auto standard = static_cast<std::int16_t>(table != nullptr ? table->defaultRowHeight : 320);
  return RunSizeDialog(owner, size, mixed, standard, 23, 73, BXHEIGHTDLGPROC);
}

int RunColumnWidthDialog(HWND owner, std::int16_t* size, int mixed) {
  const TableRecord* table = tables.currentTable;
  const auto standard = static_cast<std::int16_t>(table != nullptr ? table->defaultColumnWidth : 1160);
  return RunSizeDialog(owner, size, mixed, standard, 24, 74, BXWIDTHDLGPROC);
}

// Toggles subscript or superscript and derives the script size, half the point size but at least
// 1. At 12 points, subscript sets the offset to 2, superscript to -6, each times
// mapping.pixelHeight; a repeated command sets it back to 0. Command 0 or a null offset computes
// only the script size. Size 255 changes nothing, as there is no size to derive from.
void ComputeScriptOffset(int command, BYTE size, std::int16_t* offset, std::int16_t* scriptSize) {
  if (size == 255) return;
  const auto half = static_cast<std::int16_t>(size * 5 / 10);
  if (command == 0 || offset == nullptr) {
    if (scriptSize != nullptr) *scriptSize = std::max<std::int16_t>(1, half);
    return;
  }
  if (command == IDC_FONT_SUBSCRIPT) {
    *offset = static_cast<std::int16_t>(*offset > 0 ? 0 : size * 2 / 10);
  } else if (command == IDC_FONT_SUPERSCRIPT) {
    *offset = static_cast<std::int16_t>(*offset >= 0 ? -half : 0);
  } else {
    return;
  }
  *offset = static_cast<std::int16_t>(*offset * mapping.pixelHeight);
  if (scriptSize != nullptr) *scriptSize = std::max<std::int16_t>(1, half);
}

// Word i becomes bit i: bold 1, italic 2, underline 4, strikeout 8. Only a word of exactly 1
// counts, so {1, 0, 2, 1} packs to 9.
BYTE PackStyleBits(const FontStyleState* style) {
  BYTE bits = 0;
  for (int i = 0; i < 4; ++i) {
    if (style->words[i] == 1) bits = static_cast<BYTE>(bits | (1 << i));
  }
  return bits;
}

BOOL FONTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitFontDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      return FontCommand(dialog, static_cast<WORD>(wParam), HIWORD(lParam));
    case WM_SAMPLE:
      DrawSample(dialog);
      return TRUE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID == IDC_FONT_SAMPLE) {
        // Sent, not posted: the sample has to be drawn while this paint request is being handled.
        SendMessage(dialog, WM_SAMPLE, 0, 0);
      } else if (DrawFontListItem(item) == 0 && item->CtlID == IDC_FONT_COLOUR) {
        DrawColourButton(dialog, item, formatDialogs.font.attributes.colour);
      }
      return TRUE;
    }
    case WM_MEASUREITEM:
      return static_cast<BOOL>(MeasureFontListItem(dialog, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)));
    default:
      return FALSE;
  }
}

// Returns 1 and updates the caller's attributes, and `style` if given, only when OK changed
// something. Without `style` the four words come from caller->styleBits, so nothing can be mixed.
// The state keeps the caption, format and caller pointers while the dialog runs; they must stay
// valid until this returns.
int RunFontDialog(HWND owner, TextAttributes* caller, FontStyleState* style, const char* caption,
                  const char* sample, CellFormat* format, BYTE first, BYTE count) {
  auto& font = formatDialogs.font;
  font.attributes = *caller;
  if (style != nullptr) {
    font.style = *style;
  } else {
    SplitFontStyleBits(caller->styleBits, font.style.words);
  }
  font.caption = caption;
  // The default text is replaced only by a sample that is not empty; a long one is cut to the
  // buffer.
  lstrcpyn(font.sample, "AaBbYyZz", sizeof font.sample);
  if (sample != nullptr && sample[0] != 0) lstrcpyn(font.sample, sample, sizeof font.sample);
  font.format = format;
  font.first = first;
  font.count = count;
  font.source = caller;
  // Taken before the dialog runs, since font.style is edited in place.
  const FontStyleState before = style != nullptr ? *style : font.style;
  if (DUNZADIALOGBOX(GetSuiteDialogInstance(), 19, owner, FONTDLGPROC) != 1) return 0;
  font.attributes.styleBits = static_cast<BYTE>((font.attributes.styleBits & ~0x0F) | PackStyleBits(&font.style));
  const TextAttributes& a = font.attributes;
  // The script size is left out of the comparison because it follows from the point size and is
  // recomputed whenever the controls are read. Styles are compared by word, as the packed bits
  // cannot tell mixed from off.
  bool same = a.faceIndex == caller->faceIndex && a.pointSize == caller->pointSize &&
              a.colour == caller->colour && a.scriptOffset == caller->scriptOffset;
  for (int i = 0; i < 4; ++i) same = same && font.style.words[i] == before.words[i];
  if (same) return 0;
  *caller = font.attributes;
  if (style != nullptr) *style = font.style;
  return 1;
}

// ---- Alignment -------------------------------------------------------------------------------------

namespace {

// Mixed takes precedence over the wrap bit and shows as the indeterminate state.
void ShowWrap(HWND dialog) {
  const WORD a = formatDialogs.alignment;
  CheckDlgButton(dialog, IDC_ALIGN_WRAP, (a & ALIGN_WRAP_MIXED) != 0 ? 2u : ((a & ALIGN_WRAP) != 0 ? 1u : 0u));
}

}  // namespace

BOOL ALIGNMENTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // Edited in place: bits 0-2 hold the horizontal choice and bits 5-7 the vertical one.
  // RunAlignmentDialog compares it with the caller's value afterwards.
  WORD& a = formatDialogs.alignment;
  switch (message) {
    case WM_INITDIALOG: {
      SetHelpId(dialog, HID_ALIGNMENT_DIALOG);
      // A horizontal value of 5 leaves all four buttons unchecked.
      if ((a & ALIGN_HORIZONTAL_MASK) != 5) CheckDlgButton(dialog, IDC_ALIGN_FIRST_HORIZONTAL + (a & 3), 1);
      // 1 is top, 2 bottom and 3 centre; another value, such as that of a mixed selection, checks
      // none. The click handler writes the same codes in place, as 0x20, 0x40 and 0x60.
      const int vertical = (a >> 5) & 7;
      if (vertical == 1) CheckDlgButton(dialog, IDC_ALIGN_TOP, 1);
      if (vertical == 3) CheckDlgButton(dialog, IDC_ALIGN_VCENTRE, 1);
      if (vertical == 2) CheckDlgButton(dialog, IDC_ALIGN_BOTTOM, 1);
      ShowWrap(dialog);
      UnitFieldSet* units = GETDUNZADIALOGWALCTL(dialog);
      SetUnitFieldType(units, IDC_ALIGN_INDENT, engineSettings.sizeType, IDC_ALIGN_UNIT);
      // A mixed indent leaves the field empty, and an empty field reads back as mixed on OK.
      if (formatDialogs.indent != INDENT_MIXED) {
        SetUnitFieldValue(units, IDC_ALIGN_INDENT, TwipsToThousandths(formatDialogs.indent));
      }
      SetUnitFieldLimits(units, IDC_ALIGN_INDENT, -INDENT_LIMIT_THOUSANDTHS, INDENT_LIMIT_THOUSANDTHS);
      return TRUE;
    }
    case WM_COMMAND:
      if (wParam >= IDC_ALIGN_FIRST_HORIZONTAL && wParam <= IDC_ALIGN_FIRST_HORIZONTAL + 3) {
        a = static_cast<WORD>((a & ~0x07) | (wParam - IDC_ALIGN_FIRST_HORIZONTAL));
        CheckRadioButton(dialog, IDC_ALIGN_FIRST_HORIZONTAL, IDC_ALIGN_FIRST_HORIZONTAL + 3, static_cast<int>(wParam));
        return TRUE;
      }
      if (wParam == IDC_ALIGN_TOP || wParam == IDC_ALIGN_VCENTRE || wParam == IDC_ALIGN_BOTTOM) {
        const WORD bits = wParam == IDC_ALIGN_TOP ? 0x20 : (wParam == IDC_ALIGN_VCENTRE ? 0x60 : 0x40);
        a = static_cast<WORD>((a & ~0xE0) | bits);
        CheckRadioButton(dialog, IDC_ALIGN_TOP, IDC_ALIGN_BOTTOM, static_cast<int>(wParam));
        return TRUE;
      }
      if (wParam == IDC_ALIGN_WRAP) {
        // The first click on a mixed box turns wrapping on for all cells; later clicks toggle it.
        if ((a & ALIGN_WRAP_MIXED) != 0) {
          a = static_cast<WORD>((a & ~ALIGN_WRAP_MIXED) | ALIGN_WRAP);
        } else {
          a = static_cast<WORD>(a ^ ALIGN_WRAP);
        }
        CheckDlgButton(dialog, IDC_ALIGN_WRAP, (a & ALIGN_WRAP) != 0 ? 1u : 0u);
        return TRUE;
      }
      if (wParam == IDOK) {
        // The indent is checked against its limits here, where an unchecked value would wrap.
        UnitFieldSet* units = GETDUNZADIALOGWALCTL(dialog);
        if (ValidateUnitFields(units) == 0) return TRUE;
        long value = 0;
        // An empty field yields INDENT_MIXED, which AlignmentTableCommand takes as no indent to
        // apply.
        formatDialogs.indent = ReadUnitFieldValue(units, IDC_ALIGN_INDENT, &value) != 0
                                   ? static_cast<std::int16_t>(ThousandthsToTwips(value))
                                   : INDENT_MIXED;
        EndWithHelp(dialog, 1);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndWithHelp(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Returns a bit set: 1 when the alignment changed, 2 when the indent did, 3 for both. 0 covers
// Cancel as well as OK without a change. Only the values that changed are written back.
int RunAlignmentDialog(HWND owner, WORD* alignment, std::int16_t* indent) {
  formatDialogs.alignment = *alignment;
  formatDialogs.indent = *indent;
  if (DUNZADIALOGBOXEX(GetSuiteDialogInstance(), 20, 517, owner, ALIGNMENTDLGPROC) != 1) return 0;
  int result = 0;
  if (formatDialogs.alignment != *alignment) {
    *alignment = formatDialogs.alignment;
    result |= 1;
  }
  if (formatDialogs.indent != *indent) {
    *indent = formatDialogs.indent;
    result |= 2;
  }
  return result;
}

// ---- Style -----------------------------------------------------------------------------------------

namespace {

// Indexed by the offset of the include check box and of the attribute button beside it: number,
// font, alignment, border, pattern. The cases in StyleCommand follow the same order.
constexpr BYTE kIncludeBits[5] = {FMASK_NUMBER, FMASK_RUNS, FMASK_ALIGNMENT, FMASK_BORDERS, FMASK_SHADING};
// In characters, without the NUL; buffers for a style name take 20 bytes.
constexpr int kStyleNameMax = 19;

// The style hooks carry no context argument, so their target combo is passed through this
// variable. At 0 the two hook functions do nothing.
HWND styleList = 0;  // the name combo while FillStyleList writes into it
void ResetStyleList() {
  if (styleList != 0) SendMessage(styleList, CB_RESETCONTENT, 0, 0);
}
void AddStyleName(const char* name) {
  if (styleList != 0) SendMessage(styleList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
}

// The table's style names into the dialog's combo, in list order.
void FillStyleNames(HWND dialog) {
  // FillStyleList reports names through the hooks of the style strip. They are pointed at this
  // dialog's combo for the one call and restored at once, so that later refreshes reach the strip
  // again.
  const StyleHooks saved = styles.hooks;
  styleList = GetDlgItem(dialog, IDC_STYLE_NAME);
  styles.hooks.resetStripStyles = ResetStyleList;
  styles.hooks.addStripStyle = AddStyleName;
  FillStyleList();
  styles.hooks = saved;
  styleList = 0;
}

void UpdateStyleButtons(HWND dialog) {
  auto& st = formatDialogs.style;
  // 255 means there is no style of that name. Define is then offered for any non-empty name, and
  // Delete only for an existing style that is not built in.
  const BYTE index = FindStyle(st.name, false);
  EnableWindow(GetDlgItem(dialog, IDC_STYLE_DEFINE), st.name[0] != 0 && index == 255);
  EnableWindow(GetDlgItem(dialog, IDC_STYLE_DELETE), index != 255 && IsBuiltinStyleName(st.name) == 0);
}

void ShowDescription(HWND dialog) {
  auto& st = formatDialogs.style;
  // The description is built from a format with a run list, but the dialog keeps its font apart in
  // st.attributes. A temporary run covering the whole text stands in for it.
  FontRun run{};
  run.attributes = st.attributes;
  run.firstChar = 0;
  run.runLength = 255;
  FontRun* saved = st.format.runList;
  st.format.runList = &run;
  st.text[0] = 0;
  BuildFormatDescription(&st.format, st.text, sizeof st.text, '+');
  // Must be put back before returning, because `run` lives on this stack frame.
  st.format.runList = saved;
  SetDlgItemText(dialog, IDC_STYLE_DESCRIPTION, st.text);
}

void ShowIncludes(HWND dialog) {
  const BYTE mask = formatDialogs.style.format.definedMask;
  for (int i = 0; i < 5; ++i) {
    const bool on = (mask & kIncludeBits[i]) != 0;
    CheckDlgButton(dialog, IDC_STYLE_FIRST_INCLUDE + i, on ? 1 : 0);
    // An attribute can be edited only while the style includes it.
    EnableWindow(GetDlgItem(dialog, IDC_STYLE_FIRST_ATTRIBUTE + i), on);
  }
}

// Makes `name` the working style and refreshes the dialog. An unknown name keeps the current
// format and font, so a new name typed over an existing style starts from that style's attributes.
// `name` must not point into st.name, which is overwritten here.
void LoadStyle(HWND dialog, const char* name) {
  auto& st = formatDialogs.style;
  const BYTE index = FindStyle(name, false);
  lstrcpyn(st.name, name, sizeof st.name);
  UpdateStyleButtons(dialog);
  // The font is copied out of the style's run list, since the dialog edits it separately in
  // st.attributes.
  if (index != 255 && GetStyleFormat(index, &st.format) != 0 && st.format.runList != nullptr) {
    st.attributes = st.format.runList->attributes;
  }
  ShowDescription(dialog);
  ShowIncludes(dialog);
}

LRESULT FindExact(HWND combo, const char* text) {
  return SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
}

// Stores the working format and font under the current name and keeps the resulting index for
// RunStyleDialog. The buttons are refreshed because a name that was new may now exist.
void DefineWorkingStyle(HWND dialog) {
  auto& st = formatDialogs.style;
  st.result = ApplyStyleToFormat(st.name, &st.format, &st.attributes, 0, 255);
  UpdateStyleButtons(dialog);
}

void StyleNameCommand(HWND dialog, WORD code) {
  HWND combo = GetDlgItem(dialog, IDC_STYLE_NAME);
  char text[255] = "";
  if (code == CBN_SELCHANGE) {
    const LRESULT index = SendMessage(combo, CB_GETCURSEL, 0, 0);
    // The length test keeps CB_GETLBTEXT, which takes no buffer size, within `text`.
    if (index >= 0 && SendMessage(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) < static_cast<LRESULT>(sizeof text)) {
      SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
      LoadStyle(dialog, text);
    }
  } else if (code == CBN_EDITUPDATE) {
    // Runs for each keystroke, so the description and buttons follow the name as it is typed.
    GetWindowText(combo, text, kStyleNameMax + 1);
    LoadStyle(dialog, text);
  } else if (code == CBN_KILLFOCUS) {
    GetWindowText(combo, text, kStyleNameMax + 1);
    // On leaving the combo a typed name joins the list once and is selected; the style itself is
    // created only by Define, Save or OK.
    if (text[0] != 0 && FindExact(combo, text) < 0) {
      const LRESULT index = SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (index >= 0) SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
  }
}

// All four are required together, so merging is also off when only a saving function is missing.
bool StyleFilesReachable() {
  return styleFileHooks.chooseOpenFile != nullptr && styleFileHooks.chooseSaveFile != nullptr &&
         styleFileHooks.mergeStyleFile != nullptr && styleFileHooks.saveStyleFile != nullptr;
}

// A filter string whose last character is its separator: every occurrence becomes a NUL.
void LoadFilter(WORD id, char* filter, std::size_t size) {
  lstrcpyn(filter, GetSuiteString(id), static_cast<int>(size));
  const std::size_t length = std::strlen(filter);
  if (length == 0) return;
  // For example "Styles|*.x|" becomes "Styles" and "*.x", each with its NUL. The last separator
  // and the string's own terminator then form the double NUL that ends a file dialog's filter
  // list.
  const char separator = filter[length - 1];
  for (std::size_t i = 0; i < length; ++i)
    if (filter[i] == separator) filter[i] = '\0';
}

using StyleFileChooser = int (*)(HWND owner, char* name, const char* list, const char* title, int* index);

// Asks for a style file with the name starting as string `nameId`, the filter string `filterId` and
// the title string `titleId`: true with the chosen name in `name` (STYLE_FILE_NAME_SIZE bytes).
bool ChooseStyleFile(HWND dialog, StyleFileChooser choose, WORD nameId, WORD filterId, WORD titleId, char* name) {
  // `name` goes in as the suggested file name and comes back as the chosen one.
  lstrcpyn(name, GetSuiteString(nameId), STYLE_FILE_NAME_SIZE);
  char filter[256];
  LoadFilter(filterId, filter, sizeof filter);
  int index = 0;
  return choose(dialog, name, filter, GetSuiteString(titleId), &index) == 1;
}

void MergeStylesFromFile(HWND dialog) {
  char name[STYLE_FILE_NAME_SIZE];
  if (!StyleFilesReachable() || !ChooseStyleFile(dialog, styleFileHooks.chooseOpenFile, 9968, 9969, 9963, name)) return;
  if (styleFileHooks.mergeStyleFile(name) == 0) {
    ShowMessage(dialog, 9965);
    return;
  }
  // The merged file may have brought in new styles, so the names are listed afresh and the first
  // is selected.
  FillStyleNames(dialog);
  SendDlgItemMessage(dialog, IDC_STYLE_NAME, CB_SETCURSEL, 0, 0);
}

void SaveStylesToFile(HWND dialog) {
  char name[STYLE_FILE_NAME_SIZE];
  if (!StyleFilesReachable() || !ChooseStyleFile(dialog, styleFileHooks.chooseSaveFile, 9967, 9970, 9964, name)) return;
  // The extension is added only to a name without any dot, and only if four more characters and
  // the NUL fit.
  if (std::strchr(name, '.') == nullptr && std::strlen(name) + 4 < sizeof name) std::strcat(name, ".qzt");
  if (styleFileHooks.saveStyleFile(name) == 0) ShowMessage(dialog, 9966);
}

BOOL StyleCommand(HWND dialog, int id, WORD code) {
  auto& st = formatDialogs.style;
  if (id == IDC_STYLE_NAME) {
    StyleNameCommand(dialog, code);
    return FALSE;  // the combo's own handling goes on
  }
  if (id >= IDC_STYLE_FIRST_INCLUDE && id < IDC_STYLE_FIRST_INCLUDE + 5) {
    // The bit is flipped in the mask, and ShowIncludes then sets the check box from it, so the two
    // cannot disagree.
    st.format.definedMask = static_cast<BYTE>(st.format.definedMask ^ kIncludeBits[id - IDC_STYLE_FIRST_INCLUDE]);
    ShowDescription(dialog);
    ShowIncludes(dialog);
    return TRUE;
  }
  switch (id) {
    case IDC_STYLE_FIRST_ATTRIBUTE: {  // number format
      const double sample = 12345.6789;
      const BYTE chosen = RunNumberFormatDialog(dialog, &sample, nullptr, st.format.numberFormat);
      // 255 means that no format was chosen, and the style keeps the one it had.
      if (chosen != 255) st.format.numberFormat = chosen;
      ShowDescription(dialog);
      return TRUE;
    }
    case IDC_STYLE_FIRST_ATTRIBUTE + 1:  // font
      // No style words are passed because a style's attributes are never mixed; RunFontDialog
      // splits and repacks styleBits itself.
      if (RunFontDialog(dialog, &st.attributes, nullptr, nullptr, nullptr, &st.format, 0, 255) != 0) {
        ShowDescription(dialog);
      }
      return TRUE;
    case IDC_STYLE_FIRST_ATTRIBUTE + 2: {  // alignment
      WORD alignment = st.format.alignment;
      std::int16_t indent = st.format.indent;
      if (RunAlignmentDialog(dialog, &alignment, &indent) != 0) {
        // The dialog works on a WORD, while the format stores the alignment in one byte.
        st.format.alignment = static_cast<BYTE>(alignment);
        st.format.indent = indent;
        ShowDescription(dialog);
      }
      return TRUE;
    }
    case IDC_STYLE_FIRST_ATTRIBUTE + 3: {  // border
      BorderDescription description{};
      // The dialog edits an unpacked description, which is packed into the format again only after
      // OK.
      UnpackBorderDescription(&st.format.borders, &description);
      std::int16_t outline = 0;
      if (RunBorderDialog(dialog, &description, &outline)) {
        ApplyBorderDescription(&description, &st.format.borders);
        ShowDescription(dialog);
      }
      return TRUE;
    }
    case IDC_STYLE_FIRST_ATTRIBUTE + 4:  // pattern
      if (RunPatternDialog(dialog, &st.format.borders.shading)) {
        // The flag marks the shading as set, so choosing a pattern has to raise it along with the
        // value.
        st.format.borders.borderFlags = static_cast<BYTE>(st.format.borders.borderFlags | BORDER_SHADED);
        ShowDescription(dialog);
      }
      return TRUE;
    case IDC_STYLE_DEFINE:
      DefineWorkingStyle(dialog);
      SetFocus(GetDlgItem(dialog, IDC_STYLE_NAME));
      return TRUE;
    case IDC_STYLE_DELETE: {
      HWND combo = GetDlgItem(dialog, IDC_STYLE_NAME);
      // The name leaves the combo only if the style was really deleted.
      if (DeleteStyle(st.name) != 0) {
        const LRESULT index = FindExact(combo, st.name);
        if (index >= 0) SendMessage(combo, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
      }
      // In either case the dialog moves to the first entry and loads it, so the working style
      // matches what the combo shows. With an empty list `first` stays "".
      SendMessage(combo, CB_SETCURSEL, 0, 0);
      char first[255] = "";
      if (SendMessage(combo, CB_GETLBTEXTLEN, 0, 0) < static_cast<LRESULT>(sizeof first)) {
        SendMessage(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
      }
      LoadStyle(dialog, first);
      SetFocus(combo);
      return TRUE;
    }
    case IDC_STYLE_MERGE:
      MergeStylesFromFile(dialog);
      return TRUE;
    case IDC_STYLE_SAVE:
      // The working style is stored first, so that the saved file includes the edits still in the
      // dialog.
      DefineWorkingStyle(dialog);
      SaveStylesToFile(dialog);
      return TRUE;
    case IDOK:
      DefineWorkingStyle(dialog);
      EndWithHelp(dialog, 1);
      return TRUE;
    case IDCANCEL:
      // Cancel returns no style to apply but does not take back what Define, Save, Delete or Merge
      // already did.
      EndWithHelp(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

BOOL BXSTYLEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetHelpId(dialog, HID_STYLE_DIALOG);
    HWND combo = GetDlgItem(dialog, IDC_STYLE_NAME);
    SendMessage(combo, CB_LIMITTEXT, kStyleNameMax, 0);
    FillStyleNames(dialog);
    const LRESULT index = FindExact(combo, formatDialogs.style.name);
    if (index >= 0) SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Merging and saving style files go through the file dialogs that the module provides.
    EnableWindow(GetDlgItem(dialog, IDC_STYLE_MERGE), StyleFilesReachable() ? TRUE : FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_STYLE_SAVE), StyleFilesReachable() ? TRUE : FALSE);
    // LoadStyle copies its argument into the state's name, so it gets a separate copy; otherwise
    // source and target would overlap.
    char name[20];
    lstrcpyn(name, formatDialogs.style.name, sizeof name);
    LoadStyle(dialog, name);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  return StyleCommand(dialog, static_cast<int>(wParam), HIWORD(lParam));
}

int RunStyleDialog(HWND owner, BYTE* styleIndex) {
  auto& st = formatDialogs.style;
  // Starts from an empty format, which LoadStyle fills during initialization if the name is known.
  st = {};
  lstrcpyn(st.name, GetStyleName(*styleIndex), sizeof st.name);
  // 255 stands for no style. It can also be the result after OK, so callers test the index as well
  // as the return value.
  st.result = 255;
  if (DUNZADIALOGBOX(GetSuiteDialogInstance(), 119, owner, BXSTYLEDLGPROC) != 1) return 0;
  *styleIndex = st.result;
  return 1;
}

// ---- The table commands ------------------------------------------------------------------------------

void AlignmentTableCommand(TableRecord* t) {
  // Alignment belongs to whole cells, so the command does nothing while an entry is being edited.
  if (t->editing != 0) return;
  SelectionAttributes collected{};
  CollectRangeAttributes(&t->selection, ATTR_ALIGNMENT, &collected, t->selectionKind);
  WORD alignment = collected.alignment;
  std::int16_t indent = collected.indent;
  const int changed = RunAlignmentDialog(t->tableWindow, &alignment, &indent);
  bool applied = false;
  // An indent still mixed means that the cells keep their own values.
  if ((changed & 2) != 0 && indent != INDENT_MIXED) {
    applied |= ApplyAttributeToRange(t->gridWindow, &t->selection, t->selectionKind, static_cast<WORD>(indent),
                                     FC_INDENT, 0, 255) != 0;
  }
  if (applied) t->dataChanged = 1;
  // Unlike the indent, the alignment is not applied here: the active table window gets its low
  // byte in a message.
  if ((changed & 1) != 0 && tables.activeTableWindow != 0) {
    SendMessage(tables.activeTableWindow, TWM_APPLY_ALIGNMENT, 0, alignment & 0xFF);
  }
}

void FontTableCommand(TableRecord* t) {
  // The selection's common font, or while an entry is edited the cursor cell's.
  SelectionAttributes collected{};
  InitFontDescription(&collected.font);
  const CellRange cursor{t->cursorColumn, t->cursorRow, t->cursorColumn, t->cursorRow};
  // During editing the range shrinks to the cursor cell, so the dialog opens with that cell's font
  // whatever is selected.
  CollectRangeAttributes(t->editing != 0 ? &cursor : &t->selection, ATTR_FONT, &collected,
                         t->editing != 0 ? SEL_CELLS : t->selectionKind);
  FontDescription& d = collected.font;
  TextAttributes font{};
  font.faceIndex = d.faceIndex;
  font.pointSize = d.pointSize;
  font.colour = d.colour;
  font.scriptOffset = d.scriptOffset;
  font.scriptSize = d.scriptSize;
  // Passed as words so that mixed attributes reach the dialog; the packed bits alone would show
  // them as off.
  FontStyleState style{{d.bold, d.italic, d.underline, d.strikeout, 0}};
  font.styleBits = PackStyleBits(&style);
  CellView view{};
  GetCellView(t->cursorColumn, t->cursorRow, &view);
  BYTE isText = 0;
  char sample[256] = "";
  FormatCellDisplayText(&view, sample, sizeof sample, &isText, false);
  // EM_GETSEL packs the start into the low word and the end into the high one. Both the start and
  // the length are cut to 255 because the font dialog takes bytes: a selection from 3 to 8 gives
  // first 3 and count 5.
  const auto selection = static_cast<DWORD>(SendMessage(t->entryLine, EM_GETSEL, 0, 0));
  const auto first = static_cast<BYTE>(std::min<int>(LOWORD(selection), 255));
  const auto count = static_cast<BYTE>(std::min<int>(HIWORD(selection) - LOWORD(selection), 255));
  // Remembered before the dialog takes the focus, so that typing can go on in the same window
  // afterwards.
  HWND focus = GetFocus();
  if (RunFontDialog(t->tableWindow, &font, &style, nullptr, sample[0] != 0 ? sample : nullptr, &view.format,
                    first, count) == 0) {
    return;
  }
  d.faceIndex = font.faceIndex;
  d.pointSize = font.pointSize;
  d.colour = font.colour;
  d.scriptOffset = font.scriptOffset;
  d.scriptSize = font.scriptSize;
  d.bold = style.words[0];
  d.italic = style.words[1];
  d.underline = style.words[2];
  d.strikeout = style.words[3];
  // While editing, the font goes to the cell editor and the table's cells stay as they are, so
  // dataChanged is not set here.
  if (t->editing != 0) {
    if (t->cellEditor != 0) SendMessage(t->cellEditor, TWM_APPLY_FONT_STYLE, 0, reinterpret_cast<LPARAM>(&d));
    if (focus != 0) SetFocus(focus);
    return;
  }
  if (ApplyAttributeToRange(t->gridWindow, &t->selection, t->selectionKind, reinterpret_cast<LPARAM>(&d),
                            FC_FONT_RUNS, 0, 255) != 0) {
    t->dataChanged = 1;
  }
}

void StyleTableCommand(TableRecord* t) {
  if (t->editing != 0) return;
  char name[20] = "";
  GetStripStyleText(name);
  // Starts from the style shown in the strip; an empty text or an unknown name falls back to style
  // 0.
  BYTE index = name[0] != 0 ? FindStyle(name, true) : 0;
  if (index == 255) index = 0;
  if (RunStyleDialog(t->tableWindow, &index) == 1 && index != 255 &&
      ApplyAttributeToRange(t->gridWindow, &t->selection, t->selectionKind, index, FC_APPLY_STYLE, 0, 255) != 0) {
    t->dataChanged = 1;
  }
  // Repainted even after Cancel, because Define or Delete in the dialog may already have changed
  // styles that visible cells use.
  if (t->gridWindow != 0) InvalidateRect(t->gridWindow, nullptr, TRUE);
}
