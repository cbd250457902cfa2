// A DLL that announces itself when it is loaded. The tests plant copies of it, under the names of
// the system DLLs a program loads, beside the program and in its working directory, and fail if
// one of them ever runs: its DllMain leaves <its own path>.loaded-by-<program file name>. Built
// without any run-time, so that it needs nothing but kernel32 to get that far.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID);

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t marker[2 * MAX_PATH];
  wchar_t program[MAX_PATH];
  const DWORD length = GetModuleFileNameW(self, marker, MAX_PATH);
  const DWORD programLength = GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || programLength == 0 || programLength >= MAX_PATH) return TRUE;
  const wchar_t* programName = program + programLength;
  while (programName > program && programName[-1] != L'\\') --programName;
  lstrcatW(marker, L".loaded-by-");
  lstrcatW(marker, programName);
  const HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}
