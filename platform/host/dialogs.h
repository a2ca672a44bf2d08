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

struct HostDialogCall {
  WORD templateId;
  HWND owner;
  int result;
};
// Tests: the dialogs run so far, oldest first, and forgetting them.
int GetHostDialogCount();
HostDialogCall GetHostDialogCall(int index);
void ResetHostDialogs();

QMX_PLATFORM_API_END
