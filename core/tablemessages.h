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
inline constexpr UINT TWM_FRAME_PRINTER_CHANGED = 1127;
inline constexpr UINT TWM_FRAME_FORMAT_STRIP_INFO = 1128;
inline constexpr UINT TWM_FRAME_COMMAND_STRIP_INFO = 1129;
inline constexpr UINT TWM_FRAME_SHOW_FORMAT_STRIP = 1130;
inline constexpr UINT TWM_FRAME_SHOW_COMMAND_STRIP = 1131;
inline constexpr UINT TWM_LOAD_CONVERTED = 1132;
inline constexpr UINT TWM_LOAD_NATIVE = 1133;
inline constexpr UINT TWM_REFRESH = 1137;   // redraw the cell reference and repaint
inline constexpr UINT TWM_FRAME_INTL_CHANGED = 1153;
inline constexpr UINT TWM_LOAD_MEMORY = 1154;
inline constexpr UINT TWM_SAVE_MEMORY = 1155;
inline constexpr UINT TWM_INVALIDATE_RANGE = 1156;
inline constexpr UINT TWM_CELLEDIT_RELAYOUT = 1159;  // to the in-cell editor after a paint
inline constexpr UINT TWM_CENTER_ACROSS = 1160;
inline constexpr UINT TWM_PAGINATE = 1161;  // recompute the automatic page breaks (wParam: repaint)
inline constexpr UINT TWM_FRAME_BUTTON_HELP = 1279;
inline constexpr UINT TWM_FRAME_BUTTON_LEAVE = 1280;
inline constexpr UINT TWM_FRAME_COMBO_HELP = 1281;
inline constexpr UINT TWM_FRAME_HELP_COMMAND = 1282;
inline constexpr UINT TWM_SET_FONT_FACE = 4009;
inline constexpr UINT TWM_SET_FONT_SIZE = 4010;
inline constexpr UINT TWM_SET_STYLE = 4011;
inline constexpr UINT TWM_FRAME_COMMAND_TEXT = 20483;

// ---- commands ------------------------------------------------------------------------------------

inline constexpr WORD IDM_PRINT = 1031;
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
