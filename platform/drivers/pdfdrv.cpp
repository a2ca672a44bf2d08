// PDF.DRV, the PDF printer's driver library: its set-up screen (DEVICEMODE). The printer itself is
// the GDI's (gdi/pdfdevice.h); the driver keeps its settings in WIN.INI [PDF]: "Paper" (Letter,
// A4, Legal, A3), "Orientation" (Portrait, Landscape) and "Folder" (where the PDF files go; empty:
// the XDG documents folder).
#include <array>
#include <cstring>

#include "platform/gdi/pdfdevice.h"
#include "platform/windows.h"

namespace {

// SetupProc hands CheckRadioButton the range kPortrait to kLandscape, so these two ids must stay
// next to each other and in this order.
constexpr WORD kPaperList = 101;
constexpr WORD kPortrait = 102;
constexpr WORD kLandscape = 103;
constexpr WORD kFolder = 104;
// The position here is also the index in the combo box, which has no CBS_SORT style: CB_GETCURSEL
// giving 2 means "Legal". The first entry is the fallback when no valid choice is known.
constexpr std::array<const char*, 4> kPapers = {"Letter", "A4", "Legal", "A3"};

// Builds the dialog in memory on each call, with no resource behind it. The order of the items is
// the order in which Tab visits them, and each label stands just before the control its & letter
// leads to.
DialogTemplate SetupTemplate() {
  DialogTemplate made;
  made.caption = "PDF Printer Setup";
  made.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  made.x = -1;
  made.y = 0;
  made.cx = 200;
  made.cy = 100;
  made.helpId = 0;
  auto item = [&](WORD id, const char* className, const char* text, DWORD style, int x, int y, int cx, int cy) {
    made.items.push_back(DialogItemTemplate{id, className, text, style, static_cast<std::int16_t>(x),
                                            static_cast<std::int16_t>(y), static_cast<std::int16_t>(cx),
                                            static_cast<std::int16_t>(cy), false});
  };
  // The labels and the group box share the id 0xFFFF, as SetupProc addresses none of them.
  item(0xFFFF, "Static", "&Paper:", SS_LEFT, 6, 8, 50, 8);
  item(kPaperList, "ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 60, 6, 80, 60);
  // WS_GROUP on the first radio button alone puts both in one group, so that checking one clears
  // the other.
  item(kPortrait, "Button", "P&ortrait", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 12, 36, 60, 10);
  item(kLandscape, "Button", "&Landscape", BS_AUTORADIOBUTTON, 76, 36, 60, 10);
  // After the buttons it frames, so that clicks reach them.
  item(0xFFFF, "Button", "Orientation", BS_GROUPBOX, 6, 24, 134, 28);
  item(0xFFFF, "Static", "&Folder:", SS_LEFT, 6, 62, 50, 8);
  item(kFolder, "Edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 6, 72, 134, 12);
  item(IDOK, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 148, 6, 46, 14);
  item(IDCANCEL, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 148, 24, 46, 14);
  return made;
}

BOOL SetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      const PdfDriverSettings settings = ReadPdfDriverSettings();
      // Stays 0 when the stored paper matches no entry, which selects Letter.
      int chosen = 0;
      for (std::size_t i = 0; i < kPapers.size(); ++i) {
        SendDlgItemMessage(dialog, kPaperList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kPapers[i]));
        // The comparison ignores case, so a hand-edited "a4" still selects index 1.
        if (lstrcmpi(settings.paper, kPapers[i]) == 0) chosen = static_cast<int>(i);
      }
      SendDlgItemMessage(dialog, kPaperList, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
      // Any stored value other than Landscape shows as Portrait.
      CheckRadioButton(dialog, kPortrait, kLandscape,
                       lstrcmpi(settings.orientation, "Landscape") == 0 ? kLandscape : kPortrait);
      SetDlgItemText(dialog, kFolder, settings.folder);
      return TRUE;
    }
    case WM_COMMAND:
      if (wParam == IDOK) {
        // The index is negative when nothing is selected, hence the range check before it is used.
        const LRESULT index = SendDlgItemMessage(dialog, kPaperList, CB_GETCURSEL, 0, 0);
        const char* paper = index >= 0 && index < static_cast<LRESULT>(kPapers.size())
                                ? kPapers[static_cast<std::size_t>(index)]
                                : kPapers[0];
        // Room for 127 characters and the terminator.
        char folder[128] = {};
        GetDlgItemText(dialog, kFolder, folder, sizeof folder);
        // Writes the keys in turn and stops at the first failure. The dialog then ends with
        // IDCANCEL, since DEVICEMODE reports IDOK only for a choice that was written.
        const bool written = WriteProfileString("PDF", "Paper", paper) != FALSE &&
                             WriteProfileString("PDF", "Orientation",
                                                IsDlgButtonChecked(dialog, kLandscape) != 0 ? "Landscape" : "Portrait") !=
                                 FALSE &&
                             WriteProfileString("PDF", "Folder", folder) != FALSE;
        EndDialog(dialog, written ? IDOK : IDCANCEL);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

// The driver's set-up screen for the printer `device` on `port`: IDOK when the choice was written
// to WIN.INI, else IDCANCEL.
extern "C" __attribute__((visibility("default"))) int DEVICEMODE(HWND owner, HINSTANCE library, const char* device,
                                                                 const char* port) {
  (void)device;
  (void)port;
  // A local is enough: the dialog is modal, so the template outlives it.
  const DialogTemplate setup = SetupTemplate();
  // Folds every other result, a dialog that could not be created included, into IDCANCEL.
  return DialogBoxIndirectParam(library, &setup, owner, SetupProc, 0) == IDOK ? IDOK : IDCANCEL;
}
