// The dialog runner of the host's utility library PLXUTL50: modal dialogs from a template of the
// resource library (or of any instance with templates, dialog.h), run for the module.
#pragma once

#include "platform/types.h"
#include "platform/user/dialog.h"

QMX_PLATFORM_API_BEGIN
// PLXUTL50: runs dialog `templateId` of `instance` modally for `owner` with `procedure`
// (DialogBoxParam with lParam 0 or `param`). Returns the dialog's end result, -1 when the template
// is missing or the dialog cannot be made. Every call is recorded for tests.
int DUNZADIALOGBOX(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure);
int DUNZADIALOGBOXPARAM(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure, LPARAM param);
// The same for the template named `templateName` (recorded with template id 0).
int DUNZADIALOGBOXNAMED(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure);
// The same with a variant id of the template (73 Row Height, 74 Column Width, 75, 517 Alignment):
// the variants share the template; the id is recorded for tests.
int DUNZADIALOGBOXEX(HINSTANCE instance, WORD templateId, WORD extraId, HWND owner, DLGPROC procedure);
// The unit edit controls of a dialog run by these functions (unitfield.h); they are forgotten when
// the dialog has ended.
struct UnitFieldSet;
UnitFieldSet* GETDUNZADIALOGWALCTL(HWND dialog);

struct HostDialogCall {
  WORD templateId;
  HWND owner;
  int result;
  WORD extraId;  // DUNZADIALOGBOXEX's variant, else 0
};
// Tests: the dialogs run so far, oldest first, and forgetting them.
int GetHostDialogCount();
HostDialogCall GetHostDialogCall(int index);
void ResetHostDialogs();

QMX_PLATFORM_API_END
