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
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return true;
    default: return false;
  }
}

[[noreturn]] void JumpBack() {
  Guard* guard = current;
  SetSehFrames(guard->sehFrames);
  __builtin_longjmp(guard->jump, 1);
}

// Sends the faulting thread to JumpBack, on the recovery stack.
LONG Resume(Guard* guard, EXCEPTION_POINTERS* exception) {
  guard->armed = false;
  // As if JumpBack had been called on the recovery stack: 16-byte aligned before the return
  // address it never uses.
  auto top = reinterpret_cast<std::uintptr_t>(guard->recoveryStack + sizeof guard->recoveryStack);
  top = (top & ~std::uintptr_t{15}) - 4;
  exception->ContextRecord->Esp = static_cast<DWORD>(top);
  exception->ContextRecord->Eip = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(&JumpBack));
  return EXCEPTION_CONTINUE_EXECUTION;
}

bool Ours(const Guard* guard, const EXCEPTION_POINTERS* exception) {
  return guard != nullptr && guard->armed && IsFault(exception->ExceptionRecord->ExceptionCode);
}

// Whether code inside the call registered a handler of its own that is still in force: a record
// of the SEH chain on the stack between the faulting frame and the guard's. The call may then
// deal with the fault itself, as the system's code does with some; if it does not, the fault
// comes to OnUnhandled.
bool CallHasHandler(const Guard* guard, const EXCEPTION_POINTERS* exception) {
  const auto faultingStack = static_cast<std::uintptr_t>(exception->ContextRecord->Esp);
  const auto guardFrame = reinterpret_cast<std::uintptr_t>(guard);
  for (auto* record = static_cast<EXCEPTION_REGISTRATION_RECORD*>(SehFrames());
       record != nullptr && record != reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(~std::uintptr_t{0});
       record = record->Next) {
    const auto at = reinterpret_cast<std::uintptr_t>(record);
    if (at == reinterpret_cast<std::uintptr_t>(guard->sehFrames)) break;
    if (at >= faultingStack && at < guardFrame) return true;
  }
  return false;
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
  Guard* guard = current;
  if (!Ours(guard, exception) || CallHasHandler(guard, exception)) return EXCEPTION_CONTINUE_SEARCH;
  return Resume(guard, exception);
}

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* exception) {
  Guard* guard = current;
  if (Ours(guard, exception)) return Resume(guard, exception);
  return previousFilter != nullptr ? previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

bool RunGuarded(void (*call)(void* context), void* context) {
  static const PVOID handler = [] {
    previousFilter = ::SetUnhandledExceptionFilter(OnUnhandled);
    return ::AddVectoredExceptionHandler(1, OnException);
  }();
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
