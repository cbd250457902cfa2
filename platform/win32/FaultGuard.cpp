#include "platform/win32/FaultGuard.h"

#include <windows.h>

#include <cstdint>

#if !defined(__i386__)
#error "the fault guard resumes a 32-bit x86 context"
#endif

namespace Platform {
namespace {

// The head of this thread's chain of SEH frames, at fs:0 on 32-bit x86.
void* SehFrames() {
  void* head = nullptr;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void SetSehFrames(void* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

struct Guard {
  void* jump[5];  // __builtin_setjmp's buffer
  void* sehFrames;
  volatile bool armed;
  // Where the resumed thread runs until it jumps back: the faulting stack may be the fault.
  alignas(16) unsigned char recoveryStack[8192];
};

thread_local Guard* current = nullptr;

bool IsFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void JumpBack() {
  Guard* guard = current;
  SetSehFrames(guard->sehFrames);
  __builtin_longjmp(guard->jump, 1);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
  Guard* guard = current;
  if (guard == nullptr || !guard->armed || !IsFault(exception->ExceptionRecord->ExceptionCode)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  guard->armed = false;
  // As if JumpBack had been called on the recovery stack: 16-byte aligned before the return
  // address it never uses.
  auto top = reinterpret_cast<std::uintptr_t>(guard->recoveryStack + sizeof guard->recoveryStack);
  top = (top & ~std::uintptr_t{15}) - 4;
  exception->ContextRecord->Esp = static_cast<DWORD>(top);
  exception->ContextRecord->Eip = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(&JumpBack));
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

bool RunGuarded(void (*call)(void* context), void* context) {
  static const PVOID handler = ::AddVectoredExceptionHandler(1, OnException);
  if (handler == nullptr) return false;
  Guard guard{};
  Guard* const outer = current;
  guard.sehFrames = SehFrames();
  current = &guard;
  volatile bool returned = false;
  if (__builtin_setjmp(guard.jump) == 0) {
    guard.armed = true;
    call(context);
    guard.armed = false;
    returned = true;
  }
  current = outer;
  return returned;
}

}  // namespace Platform
