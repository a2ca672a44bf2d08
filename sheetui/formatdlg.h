// The format dialogs: Row Height, Column Width, Font and Alignment. Each runner copies its input
// into the module-wide working record (formatDialogs), runs its dialog through the host's dialog
// runner with a template of the resource library, and copies back only on OK and only what
// differs; the callers apply the result. While open, each dialog carries its help context id in
// the window property "QMXHelpID".
//
// Sizes are twips; the unit edit controls (platform/suite/unitfield.h) show and read thousandths
// of an inch, a twips value t shown as MulDiv(1000, t, 1440), a read value v becoming
// MulDiv(1440, v, 1000) twips, in the unit of engineSettings.sizeType.
#pragma once

#include <cstdint>

#include "core/cellformat.h"
#include "core/textattrs.h"
#include "platform/types.h"

// Help context ids.
inline constexpr WORD HID_ROW_HEIGHT_DIALOG = 2515, HID_COLUMN_WIDTH_DIALOG = 2516;
inline constexpr WORD HID_FONT_DIALOG = 2512, HID_ALIGNMENT_DIALOG = 2514;

// Accepted sizes, in thousandths of an inch: rows up to 4000 (4 in, 5760 twips), columns up to 8000.
inline constexpr long ROW_HEIGHT_MAX_THOUSANDTHS = 4000, COLUMN_WIDTH_MAX_THOUSANDTHS = 8000;
inline constexpr long INDENT_LIMIT_THOUSANDTHS = 3000;  // the indent: -3000 .. 3000
inline constexpr std::int16_t INDENT_MIXED = 0x7FFF;
inline constexpr std::int16_t SCRIPT_OFFSET_MIXED = 0x7FFF;

// Control ids.
inline constexpr int IDC_SIZE_VALUE = 201, IDC_SIZE_UNIT = 203, IDC_SIZE_STANDARD = 205;
inline constexpr int IDC_FONT_FACE = 112, IDC_FONT_SIZE = 120, IDC_FONT_STYLE = 1777, IDC_FONT_UNDERLINE = 123,
                     IDC_FONT_STRIKEOUT = 121, IDC_FONT_COLOUR = 199, IDC_FONT_SUBSCRIPT = 1023,
                     IDC_FONT_SUPERSCRIPT = 1024, IDC_FONT_SAMPLE = 119;
inline constexpr WORD IDS_FONT_COLOUR_TITLE = 5149;  // the colour picker's title from button 199
inline constexpr int IDC_ALIGN_FIRST_HORIZONTAL = 1400, IDC_ALIGN_TOP = 1026, IDC_ALIGN_VCENTRE = 1027,
                     IDC_ALIGN_BOTTOM = 1028, IDC_ALIGN_WRAP = 1404, IDC_ALIGN_INDENT = 201, IDC_ALIGN_UNIT = 203;

// The five tri-state words of a font's style (0 off, 1 on, 2 mixed): bold, italic, underline,
// strikeout, and style bit 0x10 (carried through unchanged).
struct FontStyleState {
  std::int16_t words[5];
};

struct FormatDialogsState {
  // Row Height and Column Width.
  struct {
    std::int16_t size;      // twips being edited
    std::int16_t standard;  // the table's default row height or column width
    std::int16_t mixed;     // the selection's sizes differ: no value shown
  } size{};
  // Font.
  struct {
    TextAttributes attributes;
    FontStyleState style;
    const char* caption;
    char sample[256];
    CellFormat* format;
    BYTE first, count;
    const TextAttributes* source;
  } font{};
  // Alignment.
  WORD alignment = 0;
  std::int16_t indent = 0;
  // Style.
  struct {
    char name[20];
    CellFormat format;
    TextAttributes attributes;
    BYTE result;
    char text[255];
  } style{};
};
extern FormatDialogsState formatDialogs;
void ResetFormatDialogsState();  // tests only

// The Style dialog's Merge from file and Save to file: the file dialogs and the style files lie
// above this layer, and the module fills these at start-up. `name` holds STYLE_FILE_NAME_SIZE bytes;
// the choosers give 1 when a name was chosen. While any is null both buttons stay disabled.
inline constexpr int STYLE_FILE_NAME_SIZE = 80;
struct StyleFileHooks {
  int (*chooseOpenFile)(HWND owner, char* name, const char* list, const char* title, int* index) = nullptr;
  int (*chooseSaveFile)(HWND owner, char* name, const char* list, const char* title, int* index) = nullptr;
  int (*mergeStyleFile)(const char* path) = nullptr;
  int (*saveStyleFile)(const char* path) = nullptr;
};
extern StyleFileHooks styleFileHooks;

// Row Height (template 23) and Column Width (template 24): 1 when OK was pressed with a value
// that differs from `*size` (written back, twips); 0 on Cancel, or when nothing changed. A mixed
// selection opens with an empty field and OK disabled until something is typed.
int RunRowHeightDialog(HWND owner, std::int16_t* size, int mixed);
int RunColumnWidthDialog(HWND owner, std::int16_t* size, int mixed);

// Font (template 19): 1 when OK was pressed and the face, size, colour, script offset or one of the
// first four style words changed (`attributes` and, when given, `style` written back); else 0. A
// face typed into the dialog joins currentTable's face table only on OK. `sample` null or empty
// shows "AaBbYyZz".
int RunFontDialog(HWND owner, TextAttributes* attributes, FontStyleState* style, const char* caption,
                  const char* sample, CellFormat* format, BYTE first, BYTE count);

// Alignment (template 20): 0 on Cancel; else bit 1 when the alignment byte changed and bit 2 when
// the indent changed (the changed values written back; INDENT_MIXED keeps).
int RunAlignmentDialog(HWND owner, WORD* alignment, std::int16_t* indent);

// Style (template 119): 1 on OK with the StyleIndex ApplyStyleToFormat gave for the working name,
// format and font written back; 0 on Cancel (styles defined or deleted before stay). Merge from
// file and Save to file stay disabled: the file dialogs lie above this layer.
int RunStyleDialog(HWND owner, BYTE* styleIndex);
inline constexpr WORD HID_STYLE_DIALOG = 2540;
inline constexpr int IDC_STYLE_NAME = 1010, IDC_STYLE_FIRST_INCLUDE = 1012, IDC_STYLE_FIRST_ATTRIBUTE = 1017,
                     IDC_STYLE_DEFINE = 1023, IDC_STYLE_DELETE = 1024, IDC_STYLE_MERGE = 1025, IDC_STYLE_SAVE = 1026,
                     IDC_STYLE_DESCRIPTION = 1042;

// The table window's Alignment and Style commands on its selection (nothing while an entry is
// edited): the dialog on what the selection has in common, then the changes applied to it.
struct TableRecord;
void AlignmentTableCommand(TableRecord* table);
// Font: while an entry is edited the change goes to the in-cell editor, else to the selection.
void FontTableCommand(TableRecord* table);
void StyleTableCommand(TableRecord* table);

// The script offset of a font size for the subscript (1023) or superscript (1024) command, or
// only the script size (command 0 or a null offset): see formatdlg.cpp. A size of 255 (mixed)
// changes nothing.
void ComputeScriptOffset(int command, BYTE size, std::int16_t* offset, std::int16_t* scriptSize);
// The style bits of the first four words: a word equal to 1 sets bit 1, 2, 4 or 8.
BYTE PackStyleBits(const FontStyleState* style);

// Dialog procedures.
BOOL BXHEIGHTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL BXWIDTHDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL FONTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ALIGNMENTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL BXSTYLEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
