// The measurement fields of the suite's utility library QMXUTL50: an edit control of a dialog that
// shows a length in a unit of its own, with a unit selector (a drop-down list whose id is the
// field's id + 2) beside it. Values pass in thousandths of an inch.
//
// Units (the dialogs' unit codes): MEASURE_POINTS 1, MEASURE_PICAS 2, MEASURE_CENTIMETRES 3,
// MEASURE_INCHES 4, MEASURE_MILLIMETRES 5; any other code reads as inches.
//
// What each dialog's field set keeps (GETDUNZADIALOGWALCTL): for every field its unit, the value
// last written and the text written with it. While the field still holds that text, reading gives
// the value back exactly (a length shown rounded in another unit is not changed by the rounding);
// a text the user typed is a number in the field's unit, or a number followed by a unit name
// ("in", "\"", "cm", "mm", "pt", "pi"), within the field's limits (0 to 100,000 thousandths of an
// inch unless set). A field set lives until its dialog is gone (ForgetDeadMeasureDialogs, which
// the host's dialog runner calls when a dialog ends).
#pragma once

#include <cstdint>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN

inline constexpr WORD MEASURE_POINTS = 1;
inline constexpr WORD MEASURE_PICAS = 2;
inline constexpr WORD MEASURE_CENTIMETRES = 3;
inline constexpr WORD MEASURE_INCHES = 4;
inline constexpr WORD MEASURE_MILLIMETRES = 5;

struct MeasureControls;

// PLXUTL50: the field set of `dialog` (made on first use); null for a window that is no dialog.
MeasureControls* GETDUNZADIALOGWALCTL(HWND dialog);

// ord 614: the field `id` shows its lengths in `unit` from now on (the field joins the set; its
// unit selector, when there is one, is filled with the units).
void UtlSetMeasureUnit(HWND dialog, WORD id, MeasureControls* controls, WORD unit);
// ord 601: a field shows `value` (thousandths of an inch) in its unit; a unit selector selects the
// unit code `value`.
void UtlSetMeasureValue(HWND dialog, WORD id, MeasureControls* controls, std::int32_t value);
// ord 604: the field's length in thousandths of an inch; 0 when the text is no valid length.
std::int32_t UtlGetMeasureValue(HWND dialog, WORD id, MeasureControls* controls);
// ord 613: the unit chosen for the field (its selector's choice, else its own unit).
WORD UtlGetMeasureUnit(HWND dialog, WORD id, MeasureControls* controls);
// ord 610: true when every field of the set holds a valid length within its limits.
BOOL UtlCheckMeasureFields(HWND dialog, MeasureControls* controls);
// The limits of a field's lengths, thousandths of an inch (both included).
void UtlSetMeasureLimits(HWND dialog, WORD id, MeasureControls* controls, std::int32_t minimum, std::int32_t maximum);

// The text a length shows in a unit ("0.75" inches, "1.91" centimetres); buffer of at least 24.
void FormatMeasure(std::int32_t thousandths, WORD unit, char* buffer);
// Parses a typed length in `unit` (a unit name after the number takes its place); false when the
// text is no length.
bool ParseMeasure(const char* text, WORD unit, std::int32_t* thousandths);

// Drops the field sets of dialogs that are no longer windows.
void ForgetDeadMeasureDialogs();
// Tests: how many field sets are kept.
int CountMeasureDialogs();

QMX_PLATFORM_API_END
