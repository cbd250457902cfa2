// The program: Form1 and its message loop. Closing the window ends it.
#include <windows.h>

#include "winapi/Win32Api.h"
#include "window/win32/Form1.h"

extern "C" int WinMainCRTStartup();
extern "C" int DrvcheckStartup();

// The program's entry point, before the C run-time's: DLLs from the system directory only, and
// from there the window's DLLs, which the program imports late so that none of them (nor what
// they import) is looked for beside the program at start. ole32 and msimg32 are what Wine's own
// DLLs load late for the window, in a way that does not keep to the search set here; loaded
// first, they are found loaded.
extern "C" __attribute__((force_align_arg_pointer)) int DrvcheckStartup() {
  if (!Win32::LoadDllsFromSystemDirectoryOnly(
          {L"user32.dll", L"gdi32.dll", L"comctl32.dll", L"ole32.dll", L"msimg32.dll"})) {
    ExitProcess(1);
  }
  return WinMainCRTStartup();
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  Form1 form;
  if (!form.Create(instance)) return 1;
  ShowWindow(form.Window(), showCommand);

  MSG message;
  for (;;) {
    const BOOL result = GetMessageW(&message, nullptr, 0, 0);
    if (result == 0) return static_cast<int>(message.wParam);
    if (result == -1) return 1;
    if (!form.TakeDialogMessage(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}
