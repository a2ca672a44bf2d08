// Measurement fields: lengths shown in a unit, read back in thousandths of an inch.
#include "platform/suite/measure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/windows.h"

// Keeps, for each dialog window, a map from control id to a length field's unit, limits and last
// written text, and converts between that text and thousandths of an inch. A caller gets the set
// from GETDUNZADIALOGWALCTL, adds fields with UtlSetMeasureUnit or UtlSetMeasureLimits, then
// writes and reads values. UtlSetMeasureValue treats an id outside the set as a possible unit
// selector. Reads go through ReadField, which compares the control's text with the remembered text
// before parsing it. The sets live in one static map without a lock.
struct MeasureField {
  WORD unit = MEASURE_INCHES;
  std::int32_t value = 0;  // the value last written
  std::string text;        // the text written with it
  bool written = false;
  std::int32_t minimum = 0;
  std::int32_t maximum = 100000;
};

struct MeasureControls {
  HWND dialog = 0;
  std::map<WORD, MeasureField> fields;
};

namespace {

struct UnitInfo {
  WORD code;
  const char* name;     // in the selector
  const char* suffix;   // typed after a number
  double thousandths;   // one unit in thousandths of an inch
  int decimals;
};

// The order is the order of the selector's list, and Unit falls back to the first row, so inches
// must stay first.
constexpr UnitInfo kUnits[] = {
    {MEASURE_INCHES, "Inches", "in", 1000.0, 2},
    {MEASURE_CENTIMETRES, "Centimetres", "cm", 1000.0 / 2.54, 2},
    {MEASURE_MILLIMETRES, "Millimetres", "mm", 1000.0 / 25.4, 1},
    {MEASURE_POINTS, "Points", "pt", 1000.0 / 72.0, 1},
    {MEASURE_PICAS, "Picas", "pi", 1000.0 / 6.0, 2},
};

const UnitInfo& Unit(WORD code) {
  for (const UnitInfo& unit : kUnits) {
    if (unit.code == code) return unit;
  }
  return kUnits[0];
}

std::map<HWND, MeasureControls>& Sets() {
  static std::map<HWND, MeasureControls> sets;
  return sets;
}

// The class name decides, so a static text or edit control with the selector's id is left alone.
bool IsSelector(HWND control) {
  char name[16];
  return control != 0 && GetClassName(control, name, sizeof name) > 0 && lstrcmpi(name, "ComboBox") == 0;
}

void FillSelector(HWND selector) {
  // A list that already has entries is kept, which makes repeated calls harmless.
  if (!IsSelector(selector) || SendMessage(selector, CB_GETCOUNT, 0, 0) > 0) return;
  for (const UnitInfo& unit : kUnits) {
    const LRESULT index = SendMessage(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit.name));
    // The code is stored at the index the list returned, so a sorted list still pairs each name
    // with its unit.
    if (index >= 0) SendMessage(selector, CB_SETITEMDATA, static_cast<WPARAM>(index), unit.code);
  }
}

void SelectUnit(HWND selector, WORD code) {
  FillSelector(selector);
  const LRESULT count = SendMessage(selector, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // Both sides pass through known codes: an unknown code selects inches.
    if (static_cast<WORD>(SendMessage(selector, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == Unit(code).code) {
      SendMessage(selector, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  }
}

std::string FieldText(HWND dialog, WORD id) {
  char text[64] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// The field's length and whether it is valid.
bool ReadField(HWND dialog, WORD id, const MeasureField& field, std::int32_t* value) {
  const std::string text = FieldText(dialog, id);
  // Unchanged text gives back the stored value: 700 in centimetres shows as "1.78", which parsed
  // again would give 701.
  if (field.written && text == field.text) {
    *value = field.value;
  } else if (!ParseMeasure(text.c_str(), field.unit, value)) {
    return false;
  }
  return *value >= field.minimum && *value <= field.maximum;
}

MeasureField* FindField(MeasureControls* controls, WORD id) {
  if (controls == nullptr) return nullptr;
  const auto found = controls->fields.find(id);
  return found != controls->fields.end() ? &found->second : nullptr;
}

}  // namespace

void FormatMeasure(std::int32_t thousandths, WORD unit, char* buffer) {
  const UnitInfo& info = Unit(unit);
  std::snprintf(buffer, 24, "%.*f", info.decimals, thousandths / info.thousandths);
}

// Accepts spaces around the number, then either nothing or exactly one unit name in any letter
// case. The output is written only on success.
bool ParseMeasure(const char* text, WORD unit, std::int32_t* thousandths) {
  while (*text == ' ') ++text;
  if (*text == '\0') return false;
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  if (end == text || !std::isfinite(number)) return false;
  while (*end == ' ') ++end;
  const UnitInfo* info = &Unit(unit);
  if (*end != '\0') {
    const UnitInfo* named = nullptr;
    // The inch mark is tested apart because the table holds one suffix for each unit.
    if (std::strcmp(end, "\"") == 0) named = &Unit(MEASURE_INCHES);
    for (const UnitInfo& candidate : kUnits) {
      if (lstrcmpi(end, candidate.suffix) == 0) named = &candidate;
    }
    if (named == nullptr) return false;
    info = named;
  }
  const double value = std::round(number * info->thousandths);
  // Checked before the cast, since converting an out-of-range double to an integer is undefined.
  if (value < -2147483647.0 || value > 2147483647.0) return false;
  *thousandths = static_cast<std::int32_t>(value);
  return true;
}

// The pointer stays good while other dialogs come and go, because map nodes do not move; it dies
// when the dialog's own set is erased.
MeasureControls* GETDUNZADIALOGWALCTL(HWND dialog) {
  if (dialog == 0 || !IsWindow(dialog)) return nullptr;
  ForgetDeadMeasureDialogs();
  MeasureControls& set = Sets()[dialog];
  set.dialog = dialog;
  return &set;
}

void UtlSetMeasureUnit(HWND dialog, WORD id, MeasureControls* controls, WORD unit) {
  if (controls == nullptr) return;
  MeasureField& field = controls->fields[id];
  field.unit = Unit(unit).code;
  // The text shown is a length in the old unit: it is read before the unit changes.
  std::int32_t value = 0;
  if (field.written && ReadField(dialog, id, field, &value)) field.value = value;
  field.written = false;
  FillSelector(GetDlgItem(dialog, id + 2));
}

void UtlSetMeasureValue(HWND dialog, WORD id, MeasureControls* controls, std::int32_t value) {
  MeasureField* field = FindField(controls, id);
  if (field == nullptr) {
    const HWND control = GetDlgItem(dialog, id);
    if (IsSelector(control)) SelectUnit(control, static_cast<WORD>(value));
    return;
  }
  char text[24];
  FormatMeasure(value, field->unit, text);
  field->value = value;
  field->text = text;
  field->written = true;
  // Set last, so a change notification sent from here already finds the new value and text
  // remembered.
  SetDlgItemText(dialog, id, text);
}

std::int32_t UtlGetMeasureValue(HWND dialog, WORD id, MeasureControls* controls) {
  const MeasureField* field = FindField(controls, id);
  std::int32_t value = 0;
  if (field == nullptr || !ReadField(dialog, id, *field, &value)) return 0;
  return value;
}

WORD UtlGetMeasureUnit(HWND dialog, WORD id, MeasureControls* controls) {
  const MeasureField* field = FindField(controls, id);
  const HWND selector = GetDlgItem(dialog, id + 2);
  if (IsSelector(selector)) {
    const LRESULT index = SendMessage(selector, CB_GETCURSEL, 0, 0);
    // Without a selection the index is negative and the field's own unit answers below.
    if (index >= 0) return static_cast<WORD>(SendMessage(selector, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  }
  return field != nullptr ? field->unit : MEASURE_INCHES;
}

// Stops at the first bad field; a set without fields passes.
BOOL UtlCheckMeasureFields(HWND dialog, MeasureControls* controls) {
  if (controls == nullptr) return FALSE;
  for (const auto& [id, field] : controls->fields) {
    std::int32_t value = 0;
    if (!ReadField(dialog, id, field, &value)) return FALSE;
  }
  return TRUE;
}

void UtlSetMeasureLimits(HWND, WORD id, MeasureControls* controls, std::int32_t minimum, std::int32_t maximum) {
  if (controls == nullptr) return;
  // Setting limits first also makes the field, with inches as its unit.
  MeasureField& field = controls->fields[id];
  field.minimum = minimum;
  field.maximum = maximum;
}

void ForgetDeadMeasureDialogs() {
  auto& sets = Sets();
  for (auto it = sets.begin(); it != sets.end();) {
    // Erasing yields the next iterator, so the loop never steps from a removed node.
    it = IsWindow(it->first) ? std::next(it) : sets.erase(it);
  }
}

int CountMeasureDialogs() { return static_cast<int>(Sets().size()); }
