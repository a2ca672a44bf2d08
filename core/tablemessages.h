// The numbers of the table windows' private messages (TWM_…) and of the module's menu and strip
// commands (IDM_…, IDC_…), in one place for every layer. The numbers are the host's and the
// resource library's: never renumber one.
#pragma once

#include "platform/types.h"

// ---- private messages ----------------------------------------------------------------------------

inline constexpr UINT TWM_FRAME_DRAW_FONT_ITEM = 1035;
inline constexpr UINT TWM_FRAME_MEASURE_FONT_ITEM = 1036;
inline constexpr UINT TWM_APPLY_ALIGNMENT = 1124;
inline constexpr UINT TWM_APPLY_FONT_STYLE = 1125;
inline constexpr UINT TWM_FRAME_SHOW_TOOLBARS = 1126;
inline constexpr UINT TWM_SHOW_CELL_REF = 1127;  // to a table: repaint the cell reference (lParam MAKELONG(column, row))
inline constexpr UINT TWM_FRAME_PRINTER_CHANGED = 1127;
inline constexpr UINT TWM_FRAME_FORMAT_STRIP_INFO = 1128;
inline constexpr UINT TWM_FRAME_COMMAND_STRIP_INFO = 1129;
inline constexpr UINT TWM_FRAME_SHOW_FORMAT_STRIP = 1130;
inline constexpr UINT TWM_FRAME_SHOW_COMMAND_STRIP = 1131;
inline constexpr UINT TWM_LOAD_CONVERTED = 1132;
inline constexpr UINT TWM_LOAD_NATIVE = 1133;
inline constexpr UINT TWM_REFRESH = 1137;   // redraw the cell reference and repaint
inline constexpr UINT TWM_PREVIEW_CLOSED = 1143;
inline constexpr UINT TWM_LINK_DATA_ARRIVED = 1144;
inline constexpr UINT TWM_UPDATE_LINKS = 1149;   // wParam 0: ask first, 1: do not ask
inline constexpr UINT TWM_PICTURE_SIZE = 1025, TWM_TAGBAR_HEIGHT = 1026, TWM_TAGBAR_MIN_WIDTH = 1027;
inline constexpr UINT TWM_SELECT_RANGE = 1150;   // lParam: the host's record (word at 14, range at 16)
inline constexpr UINT TWM_FRAME_INTL_CHANGED = 1153;
inline constexpr UINT TWM_LOAD_MEMORY = 1154;
inline constexpr UINT TWM_SAVE_MEMORY = 1155;
inline constexpr UINT TWM_INVALIDATE_RANGE = 1156;
inline constexpr UINT TWM_CELLEDIT_ACTIVATE = 1157;  // to the in-cell editor: wParam 1 start, 0 stop
inline constexpr UINT TWM_CELLEDIT_FORMAT = 1158;
inline constexpr UINT TWM_CELLEDIT_RELAYOUT = 1159;  // to the in-cell editor after a paint
inline constexpr UINT TWM_CENTER_ACROSS = 1160;
inline constexpr UINT TWM_PAGINATE = 1161;  // recompute the automatic page breaks (wParam: repaint)
inline constexpr UINT TWM_UPDATE_MENU = 1162;
inline constexpr UINT TWM_GRAPH_TYPE_CHANGED = 2048;
inline constexpr UINT TWM_UTILITY_NOTIFY = 20512;  // host -> table: handed to the utility library
inline constexpr UINT TWM_FRAME_BUTTON_HELP = 1279;
inline constexpr UINT TWM_FRAME_BUTTON_LEAVE = 1280;
inline constexpr UINT TWM_FRAME_COMBO_HELP = 1281;
inline constexpr UINT TWM_FRAME_HELP_COMMAND = 1282;
inline constexpr UINT TWM_FRAME_FORMAT_STRIP_DOCKED = 2025, TWM_FRAME_COMMAND_STRIP_DOCKED = 2026;
inline constexpr UINT TWM_FRAME_CONTEXT_HELP = 20480;
inline constexpr UINT TWM_SET_FONT_FACE = 4009;
inline constexpr UINT TWM_SET_FONT_SIZE = 4010;
inline constexpr UINT TWM_SET_STYLE = 4011;
inline constexpr UINT TWM_FRAME_COMMAND_TEXT = 20483;
inline constexpr UINT TWM_PALETTE_COLOR = 28672;  // lParam high word PALETTE_NOTIFY_COLOR

// ---- commands ------------------------------------------------------------------------------------

inline constexpr WORD IDM_SAVE = 1002, IDM_SAVE_AS = 1003;
inline constexpr WORD IDM_UNDO = 1008, IDM_CUT = 1009, IDM_COPY = 1010, IDM_PASTE = 1011, IDM_CLEAR = 1014;
inline constexpr WORD IDM_NUMBER_FORMAT = 1015;
inline constexpr WORD IDM_GRID_LINES = 1021;
inline constexpr WORD IDM_RECALC_NOW = 1033, IDM_AUTO_RECALC = 1046;
inline constexpr WORD IDM_SHOW_TAGS = 1066;
inline constexpr WORD IDM_EDIT_IN_CELL = 2122;
inline constexpr WORD IDM_HOME_CELL = 2135;  // also the corner button's id
inline constexpr WORD IDM_UPDATE_CHART = 8039, IDM_DATA_ORIENTATION = 8208;
// Embedded objects and OLE (the verbs take IDM_OBJECT_VERB_FIRST and up; Insert Object, Links and
// the query imports are with the table menu's items below).
inline constexpr WORD IDM_OBJECT_COPY = 2139, IDM_OBJECT_CUT = 2140, IDM_OBJECT_DELETE = 2141;
inline constexpr WORD IDM_OBJECT_VERB_FIRST = 2500, IDM_OBJECT_VERB_LAST = 2599;
inline constexpr WORD IDC_ENTRY_LINE = 1, IDC_VSCROLL = 2, IDC_HSCROLL = 3;
inline constexpr WORD IDC_CONFIRM_BUTTON = 3201, IDC_CANCEL_BUTTON = 3202;
inline constexpr WORD IDM_PRINT = 1031, IDM_PAGE_SETUP = 1035;
inline constexpr WORD IDM_PRINT_NOW = 2137;
inline constexpr WORD IDM_OPEN = 1001;
inline constexpr WORD IDM_PRINTER_SETUP = 1032;
inline constexpr WORD IDM_PAGE_BREAKS = 1067;
inline constexpr WORD IDM_PRINT_PREVIEW = 2118;
inline constexpr WORD IDM_CENTER_ACROSS = 2136;
inline constexpr WORD IDM_EDIT_SEPARATORS = 2138;
inline constexpr WORD IDM_BOLD = 4002, IDM_UNDERLINE = 4004, IDM_ALIGN_LEFT = 4005, IDM_ALIGN_JUSTIFY = 4008;
inline constexpr UINT IDM_PREVIEW_REFRESH = 333;
inline constexpr WORD IDC_FORMAT_STRIP = 4001, IDC_COMMAND_STRIP = 4013;
inline constexpr WORD IDC_FONT_FACE_COMBO = 4009, IDC_STYLE_COMBO = 4011;
inline constexpr WORD IDM_PALETTE_COLOR = 10;
// Notification codes in the high word of a WM_COMMAND's lParam: the host's colour palette made a
// choice; a tool-bar combo's edit field received Enter.
inline constexpr WORD PALETTE_NOTIFY_COLOR = 100, STRIP_NOTIFY_ENTER = 7234;
// Items of the table's menu that the menu enabling treats.
inline constexpr WORD IDM_CLOSE = 1007, IDM_INSERT = 1012, IDM_DELETE = 1013, IDM_FONT = 1016, IDM_BORDERS = 1017,
                      IDM_ALIGNMENT = 1018, IDM_ROW_HEIGHT = 1022, IDM_COLUMN_WIDTH = 1023;
inline constexpr WORD IDM_FIND_NEXT = 1043, IDM_GOTO = 1045, IDM_FORMULA_BUILDER = 1057, IDM_PAGE_BREAK = 1059,
                      IDM_PASTE_LINK = 1064, IDM_PASTE_SPECIAL = 2023, IDM_SORT = 2024, IDM_INSERT_ITEM = 2028,
                      IDM_INSERT_OBJECT = 2033, IDM_LINKS = 2034, IDM_FILL_RIGHT = 2116, IDM_FILL_DOWN = 2117,
                      IDM_BEST_FIT = 2120, IDM_REPLACE = 2121, IDM_SERIES_FILL = 2123, IDM_INSERT_QUERY = 2130,
                      IDM_INSERT_QUERY_FILE = 2131, IDM_SHADING = 2134, IDM_STYLE = 2142, IDM_UPDATE = 8026;
