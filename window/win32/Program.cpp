#include "window/win32/Program.h"

#include "winapi/Win32Api.h"
#include "window/win32/CommandLine.h"
#include "window/win32/Form1.h"

namespace Program {

void LoadDllsFromSystemDirectory() {
  if (!Win32::LoadDllsFromSystemDirectoryOnly(
          {L"user32.dll", L"gdi32.dll", L"comctl32.dll", L"ole32.dll", L"msimg32.dll"})) {
    ExitProcess(1);
  }
}

int Run(HINSTANCE instance, int showCommand, int argc, wchar_t** argv) {
  if (CommandLine::HasOptions(argc)) return CommandLine::Run(argc, argv);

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

}  // namespace Program
