// A fault inside a call that the program cannot vouch for (the system's reader of version
// resources, handed a file that another process may change under it) ends that call, not the
// program. MinGW has no __try; a vectored exception handler sees the fault first, in the thread
// that made it, and resumes that thread at a point that jumps back to where the call was made
// (GCC's __builtin_setjmp/__builtin_longjmp, which unwind nothing), with the thread's chain of
// SEH frames as it was there. What the faulting call held is lost: memory and handles it had
// taken are leaked, once for each caught fault.
#pragma once

namespace Platform {

// Runs call(context) and gives true when it returned, false when an access violation (or
// another fault of the processor: a misaligned access, an illegal instruction, a division by
// zero, an in-page error) inside it was caught. Only faults of this thread, while call runs.
[[nodiscard]] bool RunGuarded(void (*call)(void* context), void* context);

// The same for a callable object.
template <typename Call>
[[nodiscard]] bool RunGuarded(Call& call) {
  return RunGuarded([](void* context) { (*static_cast<Call*>(context))(); }, &call);
}

}  // namespace Platform
