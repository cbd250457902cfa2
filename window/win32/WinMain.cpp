// The program: Form1 and its message loop. Closing the window ends it.
#include <windows.h>

#include "window/win32/Form1.h"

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
