// The host utility library's dialog runner (dialogs.h).
#include "platform/host/dialogs.h"

#include <vector>

#include "platform/suite/measure.h"

namespace {

std::vector<HostDialogCall> hostDialogs;

}  // namespace

int DUNZADIALOGBOXPARAM(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure, LPARAM param) {
  const std::size_t index = hostDialogs.size();
  hostDialogs.push_back(HostDialogCall{templateId, owner, -1});
  int result = DialogBoxParam(instance, templateId, owner, procedure, param);
  hostDialogs[index].result = result;
  return result;
}

int DUNZADIALOGBOX(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure) {
  return DUNZADIALOGBOXPARAM(instance, templateId, owner, procedure, 0);
}

int DUNZADIALOGBOXEX(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure, WORD extra) {
  const std::size_t index = hostDialogs.size();
  const int result = DUNZADIALOGBOXPARAM(instance, templateId, owner, procedure, 0);
  hostDialogs[index].extra = extra;
  ForgetDeadMeasureDialogs();
  return result;
}

int GetHostDialogCount() { return static_cast<int>(hostDialogs.size()); }

HostDialogCall GetHostDialogCall(int index) {
  if (index < 0 || index >= GetHostDialogCount()) return HostDialogCall{0, 0, 0};
  return hostDialogs[static_cast<std::size_t>(index)];
}

void ResetHostDialogs() { hostDialogs.clear(); }
