// Unit edit controls of the suite's utility library QMXUTL50: an edit control of a dialog that shows
// and reads a length in thousandths of an inch, written in one of the library's units, with an
// optional companion control that names the unit and optional limits.
//
// Unit codes: 1 inches ("in" or '"'), 2 centimetres ("cm"), 3 millimetres ("mm"), 4 points
// ("pt"); any other code shows inches. A value is written with up to two decimals and the unit's
// short name ("0.22 in"); a typed value may carry any unit's short name, which then becomes the
// field's unit, and without one is read in the field's unit.
//
// The fields of a dialog are kept by the dialog's handle (GETDUNZADIALOGWALCTL, host/dialogs.h,
// hands the set out); they are forgotten when the host's dialog runner returns (ForgetUnitFields).
#pragma once

#include <cstdint>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
struct UnitFieldSet;

inline constexpr WORD UNIT_INCHES = 1, UNIT_CENTIMETRES = 2, UNIT_MILLIMETRES = 3, UNIT_POINTS = 4;

// The fields of `dialog` (made on first use; never null).
UnitFieldSet* GetUnitFieldSet(HWND dialog);
// Forgets the fields of `dialog`; and those of every dialog that is no longer a window.
void ForgetUnitFields(HWND dialog);
void ForgetEndedUnitFields();

// Gives the field `id` its unit; a companion control (`companionId`, 0 none) shows the unit's name.
void SetUnitFieldType(UnitFieldSet* set, int id, WORD unit, int companionId);
// Limits in thousandths of an inch, both included (no limits until set).
void SetUnitFieldLimits(UnitFieldSet* set, int id, long minimum, long maximum);
// Writes the value (thousandths of an inch) into the field in its unit.
void SetUnitFieldValue(UnitFieldSet* set, int id, long thousandths);
// Reads the field: 1 and the value (rounded to whole thousandths) when it holds a number with an
// optional unit; 0 when it is empty or unreadable (value left alone). A unit typed with the number
// becomes the field's unit. A text left as SetUnitFieldValue wrote it reads as the exact value set.
int ReadUnitFieldValue(UnitFieldSet* set, int id, long* thousandths);
// The field's unit (after a read: the one typed, when any); 0 for an unknown field.
WORD GetUnitFieldType(UnitFieldSet* set, int id);
// Checks every field of the set that is not empty: readable and within its limits. The first that
// fails gets a message box, the focus and its whole text selected; 0 then, else 1.
int ValidateUnitFields(UnitFieldSet* set);

// Parses a length text: 1 and thousandths (rounded) and the unit (the typed one, else `unit`).
int ParseUnitText(const char* text, WORD unit, long* thousandths, WORD* typedUnit);
// Writes thousandths in the unit ("0.22 in"); the buffer holds at least 24 bytes.
void FormatUnitText(long thousandths, WORD unit, char* buffer);
QMX_PLATFORM_API_END
