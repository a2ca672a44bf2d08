// Unit edit controls (unitfield.h).
#include "platform/suite/unitfield.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/msgbox.h"
#include "platform/user/window.h"

// Keeps, for each dialog handle, a map of length fields, and converts between thousandths of an
// inch and the text in their edit controls. The setters prepare a field and write its text;
// reading and validating fetch the control's text again and parse it, so the dialog holds the
// current value. The exact value last written is remembered beside its text, because the two
// decimals shown can lose part of it. A field's unit must be set before its value, since changing
// the unit does not rewrite text already shown.
struct UnitField {
  WORD unit = UNIT_INCHES;
  int companionId = 0;
  // While this is false, minimum and maximum are ignored and any readable length passes.
  bool limited = false;
  long minimum = 0, maximum = 0;
  char shownText[24] = "";  // the text SetUnitFieldValue wrote last, read back as its exact value
  long shownValue = 0;
};

struct UnitFieldSet {
  HWND dialog = 0;
  std::map<int, UnitField> fields;  // by control id, in id order
};

namespace {

// Keyed by window handle, so an entry left behind would be found again by a later dialog given the
// same handle. Map nodes do not move, so a set's pointer stays good until its entry is erased.
std::map<HWND, UnitFieldSet> unitSets;

struct UnitInfo {
  WORD code;
  const char* shortName;
  const char* name;
  double perInch;  // units in one inch
};
// Inches must stay first: Unit falls back to the first row for an unknown code.
constexpr UnitInfo kUnits[] = {
    {UNIT_INCHES, "in", "inches", 1.0},
    {UNIT_CENTIMETRES, "cm", "centimetres", 2.54},
    {UNIT_MILLIMETRES, "mm", "millimetres", 25.4},
    {UNIT_POINTS, "pt", "points", 72.0},
};

const UnitInfo& Unit(WORD code) {
  for (const UnitInfo& u : kUnits) {
    if (u.code == code) return u;
  }
  return kUnits[0];
}

// Setting bit 0x20 folds ASCII case, so "CM" matches "cm". Both texts must end together, so "i"
// does not match "in".
bool SameLetters(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if ((*a | 0x20) != (*b | 0x20)) return false;
  }
  return *a == 0 && *b == 0;
}

}  // namespace

UnitFieldSet* GetUnitFieldSet(HWND dialog) {
  UnitFieldSet& set = unitSets[dialog];
  set.dialog = dialog;
  return &set;
}

void ForgetUnitFields(HWND dialog) { unitSets.erase(dialog); }

void ForgetEndedUnitFields() {
  for (auto it = unitSets.begin(); it != unitSets.end();) {
    it = IsWindow(it->first) ? std::next(it) : unitSets.erase(it);
  }
}

// The number is turned into inches first, then rounded to thousandths: "1 cm" gives 393.7 and so
// 394. The outputs are written only on success, which lets callers keep their old values after a
// 0.
int ParseUnitText(const char* text, WORD unit, long* thousandths, WORD* typedUnit) {
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  double value = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    ++digits;
  }
  if (*p == '.') {
    ++p;
    double scale = 0.1;
    while (*p >= '0' && *p <= '9') {
      value += (*p++ - '0') * scale;
      scale /= 10;
      ++digits;
    }
  }
  // Digits on both sides of the point count together, leading zeros too. A lone sign or point has
  // none and is refused.
  if (digits == 0 || digits > 12) return 0;
  while (*p == ' ') ++p;
  WORD chosen = unit;
  if (*p != 0) {
    char name[8] = "";
    int n = 0;
    while (*p != 0 && *p != ' ' && n < 7) name[n++] = *p++;
    name[n] = 0;
    while (*p == ' ') ++p;
    // Text after the unit is refused. A unit name longer than seven characters also ends here, as
    // its remainder is still unread.
    if (*p != 0) return 0;
    bool found = std::strcmp(name, "\"") == 0;
    if (found) chosen = UNIT_INCHES;
    for (const UnitInfo& u : kUnits) {
      if (!found && SameLetters(name, u.shortName)) {
        chosen = u.code;
        found = true;
      }
    }
    if (!found) return 0;
  }
  const double inches = value / Unit(chosen).perInch;
  // The magnitude is rounded before the sign returns, so halves move away from zero.
  const double result = std::floor(inches * 1000 + 0.5);
  if (result > 1e9) return 0;
  *thousandths = static_cast<long>(negative ? -result : result);
  if (typedUnit != nullptr) *typedUnit = chosen;
  return 1;
}

void FormatUnitText(long thousandths, WORD unit, char* buffer) {
  const UnitInfo& u = Unit(unit);
  const double value = static_cast<double>(thousandths) * u.perInch / 1000.0;
  // Two decimals are always printed, so the stripping below stops at the point and keeps
  // whole-number zeros: 100.00 becomes "100", 0.50 becomes "0.5".
  std::snprintf(buffer, 24, "%.2f", value);
  // Trailing zeros and a bare point go.
  char* end = buffer + std::strlen(buffer);
  while (end > buffer && end[-1] == '0') *--end = 0;
  if (end > buffer && end[-1] == '.') *--end = 0;
  // A small negative such as -1 thousandth prints as "-0.00" and is stripped to "-0"; it is shown
  // as plain zero.
  if (std::strcmp(buffer, "-0") == 0) std::strcpy(buffer, "0");
  std::strcat(buffer, " ");
  std::strcat(buffer, u.shortName);
}

void SetUnitFieldType(UnitFieldSet* set, int id, WORD unit, int companionId) {
  UnitField& field = set->fields[id];
  // Stores the code of the row found, so an unknown code is kept as inches.
  field.unit = Unit(unit).code;
  field.companionId = companionId;
  if (companionId != 0) SetDlgItemText(set->dialog, companionId, Unit(field.unit).name);
}

void SetUnitFieldLimits(UnitFieldSet* set, int id, long minimum, long maximum) {
  UnitField& field = set->fields[id];
  field.limited = true;
  field.minimum = minimum;
  field.maximum = maximum;
}

// With 333 in inches the control shows "0.33 in"; parsing that would give 330, so 333 is kept for
// ReadUnitFieldValue.
void SetUnitFieldValue(UnitFieldSet* set, int id, long thousandths) {
  UnitField& field = set->fields[id];
  FormatUnitText(thousandths, field.unit, field.shownText);
  field.shownValue = thousandths;
  SetDlgItemText(set->dialog, id, field.shownText);
}

int ReadUnitFieldValue(UnitFieldSet* set, int id, long* thousandths) {
  UnitField& field = set->fields[id];
  char text[64] = "";
  GetDlgItemText(set->dialog, id, text, sizeof text);
  // A field never given a value has an empty shownText; without the first test an empty control
  // would match it and read as 0.
  if (field.shownText[0] != 0 && std::strcmp(text, field.shownText) == 0) {
    *thousandths = field.shownValue;  // untouched: not rounded to the two decimals shown
    return 1;
  }
  WORD typed = field.unit;
  if (ParseUnitText(text, field.unit, thousandths, &typed) == 0) return 0;
  if (typed != field.unit) {
    field.unit = typed;
    if (field.companionId != 0) SetDlgItemText(set->dialog, field.companionId, Unit(typed).name);
  }
  return 1;
}

// Looks up with find, since indexing the map would add a field for an unknown id.
WORD GetUnitFieldType(UnitFieldSet* set, int id) {
  auto it = set->fields.find(id);
  return it == set->fields.end() ? 0 : it->second.unit;
}

int ValidateUnitFields(UnitFieldSet* set) {
  for (auto& [id, field] : set->fields) {
    char text[64] = "";
    GetDlgItemText(set->dialog, id, text, sizeof text);
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p == 0) continue;
    long value = 0;
    // The null typedUnit means a unit typed by the user is used for this check but does not change
    // the field's unit.
    const bool readable = ParseUnitText(text, field.unit, &value, nullptr) != 0;
    if (readable && (!field.limited || (value >= field.minimum && value <= field.maximum))) continue;
    char message[128];
    if (field.limited) {
      char low[24], high[24];
      // The limits are worded in the field's unit, even when the text carries another one.
      FormatUnitText(field.minimum, field.unit, low);
      FormatUnitText(field.maximum, field.unit, high);
      std::snprintf(message, sizeof message, "Enter a length from %s to %s.", low, high);
    } else {
      std::snprintf(message, sizeof message, "Enter a length, such as 0.5 in.");
    }
    MessageBox(set->dialog, message, "Size", MB_OK);
    HWND control = GetDlgItem(set->dialog, id);
    SetFocus(control);
    // Selection start 0 and end 0xFFFF are packed into the long parameter, which covers the whole
    // text.
    SendMessage(control, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
    return 0;
  }
  return 1;
}
