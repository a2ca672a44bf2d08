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
// PLXUTL50: DUNZADIALOGBOX for a dialog that holds measurement fields (platform/suite/measure.h);
// `extra` names the dialog's field set to the host (recorded, not otherwise used). The dialog's
// measurement fields are forgotten when it ends.
int DUNZADIALOGBOXEX(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure, WORD extra);

struct HostDialogCall {
  WORD templateId;
  HWND owner;
  int result;
  WORD extra = 0;  // DUNZADIALOGBOXEX's extra id, 0 for the others
};
// Tests: the dialogs run so far, oldest first, and forgetting them.
int GetHostDialogCount();
HostDialogCall GetHostDialogCall(int index);
void ResetHostDialogs();

QMX_PLATFORM_API_END
