// The host utility library's dialog runner (dialogs.h).
#include "platform/host/dialogs.h"

#include <vector>

#include "platform/suite/unitfield.h"

namespace {

// Runs modal dialogs for the host and keeps a record of each, in the order they were opened. The
// DUNZADIALOGBOX functions differ only in how they name the template and what they pass on; they
// all end in RunHostDialog, which fills this list. The query functions at the end read it back.
std::vector<HostDialogCall> hostDialogs;

}  // namespace

namespace {

// Runs one dialog and records it; the unit fields of dialogs that ended are forgotten.
template <typename Run>
int RunHostDialog(WORD templateId, WORD extraId, HWND owner, Run run) {
  // An index is kept, not a reference, because a dialog may open another one and the growing
  // vector can move its entries.
  const std::size_t index = hostDialogs.size();
  // The result reads -1 until the dialog returns.
  hostDialogs.push_back(HostDialogCall{templateId, owner, -1, extraId});
  const int result = run();
  hostDialogs[index].result = result;
  ForgetEndedUnitFields();
  return result;
}

}  // namespace

int DUNZADIALOGBOXPARAM(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure, LPARAM param) {
  return RunHostDialog(templateId, 0, owner,
                       [&] { return DialogBoxParam(instance, templateId, owner, procedure, param); });
}

int DUNZADIALOGBOXNAMED(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure) {
  return RunHostDialog(0, 0, owner,
                       [&] { return DialogBoxParamByName(instance, templateName, owner, procedure, 0); });
}

// extraId goes only into the record; the dialog is made from templateId alone.
int DUNZADIALOGBOXEX(HINSTANCE instance, WORD templateId, WORD extraId, HWND owner, DLGPROC procedure) {
  return RunHostDialog(templateId, extraId, owner,
                       [&] { return DialogBoxParam(instance, templateId, owner, procedure, 0); });
}

UnitFieldSet* GETDUNZADIALOGWALCTL(HWND dialog) { return GetUnitFieldSet(dialog); }

int DUNZADIALOGBOX(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure) {
  return DUNZADIALOGBOXPARAM(instance, templateId, owner, procedure, 0);
}

int GetHostDialogCount() { return static_cast<int>(hostDialogs.size()); }

HostDialogCall GetHostDialogCall(int index) {
  // An index out of range gives a record of zeros.
  if (index < 0 || index >= GetHostDialogCount()) return HostDialogCall{0, 0, 0, 0};
  return hostDialogs[static_cast<std::size_t>(index)];
}

// Call this only while no dialog is running, since a running one still writes its result at its
// saved index.
void ResetHostDialogs() { hostDialogs.clear(); }
