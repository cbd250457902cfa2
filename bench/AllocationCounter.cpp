#include "bench/AllocationCounter.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DRVCHECK_BENCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DRVCHECK_BENCH_SANITIZED 1
#endif
#endif

namespace Bench {
namespace {

constexpr int SiteFrames = 12;
constexpr std::size_t MostSites = 16384;
constexpr std::size_t CallersShown = 3;

struct Site {
  std::size_t bytes = 0;
  bool viaNew = false;
  int depth = 0;
  std::array<void*, SiteFrames> frames{};
};

struct State {
  bool counting = false;
  bool sites = false;
  bool inside = false;  // taking a backtrace, which may allocate itself
  AllocationCounts counts;
  std::array<Site, MostSites> recorded;
  std::size_t siteCount = 0;
  std::size_t sitesLost = 0;
};
State state;

}  // namespace
}  // namespace Bench

#ifndef DRVCHECK_BENCH_SANITIZED

// glibc's allocator under its own names, so that counting malloc never calls itself.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

// The counter's own functions lie in a section of their own, so that a backtrace can be cut
// where they end whatever the compiler inlined or turned into tail calls.
#define DRVCHECK_ALLOCATOR [[gnu::section("drvcheck_allocator")]]

namespace Bench {
namespace {

DRVCHECK_ALLOCATOR void Note(std::size_t bytes, bool viaNew) {
  if (!state.counting || state.inside) return;
  (viaNew ? state.counts.news : state.counts.mallocs) += 1;
  (viaNew ? state.counts.newBytes : state.counts.mallocBytes) += bytes;
  if (!state.sites) return;
  if (state.siteCount == MostSites) {
    ++state.sitesLost;
    return;
  }
  state.inside = true;
  Site& site = state.recorded[state.siteCount++];
  site.bytes = bytes;
  site.viaNew = viaNew;
  site.depth = ::backtrace(site.frames.data(), SiteFrames);
  state.inside = false;
}

DRVCHECK_ALLOCATOR void* NewOf(std::size_t size, std::size_t alignment) {
  Note(size, true);
  for (;;) {
    void* const memory = alignment <= alignof(std::max_align_t) ? __libc_malloc(size == 0 ? 1 : size)
                                                                : __libc_memalign(alignment, size == 0 ? 1 : size);
    if (memory != nullptr) return memory;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

DRVCHECK_ALLOCATOR void* NothrowNewOf(std::size_t size, std::size_t alignment) noexcept {
  try {
    return NewOf(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

std::size_t Alignment(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

bool AllocationsCounted() { return true; }

}  // namespace Bench

DRVCHECK_ALLOCATOR void* operator new(std::size_t size) { return Bench::NewOf(size, 0); }
DRVCHECK_ALLOCATOR void* operator new[](std::size_t size) { return Bench::NewOf(size, 0); }
DRVCHECK_ALLOCATOR void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Bench::NothrowNewOf(size, 0);
}
DRVCHECK_ALLOCATOR void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Bench::NothrowNewOf(size, 0);
}
DRVCHECK_ALLOCATOR void* operator new(std::size_t size, std::align_val_t alignment) {
  return Bench::NewOf(size, Bench::Alignment(alignment));
}
DRVCHECK_ALLOCATOR void* operator new[](std::size_t size, std::align_val_t alignment) {
  return Bench::NewOf(size, Bench::Alignment(alignment));
}
DRVCHECK_ALLOCATOR void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Bench::NothrowNewOf(size, Bench::Alignment(alignment));
}
DRVCHECK_ALLOCATOR void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Bench::NothrowNewOf(size, Bench::Alignment(alignment));
}

void operator delete(void* memory) noexcept { __libc_free(memory); }
void operator delete[](void* memory) noexcept { __libc_free(memory); }
void operator delete(void* memory, std::size_t) noexcept { __libc_free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { __libc_free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { __libc_free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { __libc_free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { __libc_free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { __libc_free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { __libc_free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { __libc_free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(memory); }

// The C library calls these through its symbol table, so this program's take its own calls too.
extern "C" {
DRVCHECK_ALLOCATOR void* malloc(std::size_t size) noexcept {
  Bench::Note(size, false);
  return __libc_malloc(size);
}
DRVCHECK_ALLOCATOR void* calloc(std::size_t count, std::size_t size) noexcept {
  Bench::Note(count * size, false);
  return __libc_calloc(count, size);
}
DRVCHECK_ALLOCATOR void* realloc(void* pointer, std::size_t size) noexcept {
  Bench::Note(size, false);
  return __libc_realloc(pointer, size);
}
void free(void* pointer) noexcept { __libc_free(pointer); }
}

#else

namespace Bench {
bool AllocationsCounted() { return false; }
}  // namespace Bench

#endif

#ifndef DRVCHECK_BENCH_SANITIZED
extern "C" const char __start_drvcheck_allocator[];
extern "C" const char __stop_drvcheck_allocator[];
#endif

namespace Bench {
namespace {

// "Platform::Posix::OpenByName" of "Platform::Posix::OpenByName(Platform::Posix::SpelledPath&, ...)":
// no template arguments, no parameters.
std::string Shortened(const std::string& name) {
  std::string shortened;
  int angles = 0;
  int parentheses = 0;
  for (const char c : name) {
    if (c == '<') ++angles;
    if (c == '(') ++parentheses;
    if (angles == 0 && parentheses == 0) shortened += c;
    if (c == '>' && angles > 0) --angles;
    if (c == ')' && parentheses > 0) --parentheses;
  }
  while (!shortened.empty() && shortened.back() == ' ') shortened.pop_back();
  constexpr std::string_view Const = " const";
  if (shortened.ends_with(Const)) shortened.resize(shortened.size() - Const.size());
  return shortened;
}

// The function a frame lies in, from the dynamic symbol table (the program is linked with
// -rdynamic); "?" for a function of internal linkage.
std::string FunctionOf(void* frame) {
  char** const symbols = ::backtrace_symbols(&frame, 1);
  if (symbols == nullptr) return "?";
  const std::string line = symbols[0];
  std::free(symbols);
  const std::size_t open = line.find('(');
  const std::size_t plus = line.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return "?";
  const std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  char* const demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
  std::free(demangled);
  return Shortened(name);
}

bool InAllocator([[maybe_unused]] const void* frame) {
#ifndef DRVCHECK_BENCH_SANITIZED
  const auto at = reinterpret_cast<std::uintptr_t>(frame);
  return at >= reinterpret_cast<std::uintptr_t>(__start_drvcheck_allocator) &&
         at < reinterpret_cast<std::uintptr_t>(__stop_drvcheck_allocator);
#else
  return false;
#endif
}

bool IsLibrary(const std::string& name) {
  return name.starts_with("std::") || name.starts_with("__gnu_cxx::") || name.starts_with("__") ||
         name.starts_with("_IO_") || name == "opendir" || name == "strdup";
}

struct Group {
  std::size_t count = 0;
  std::uint64_t bytes = 0;
  std::map<std::size_t, std::size_t> sizes;
};

void PrintGroups(std::ostream& out, const std::map<std::string, Group>& groups, std::size_t most) {
  std::vector<std::pair<std::string, Group>> sorted(groups.begin(), groups.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
  if (sorted.size() > most) sorted.resize(most);
  for (const auto& [where, group] : sorted) {
    out << "  " << group.count << " x, " << group.bytes << " bytes: " << where << "  [sizes, most frequent first:";
    std::vector<std::pair<std::size_t, std::size_t>> sizes(group.sizes.begin(), group.sizes.end());
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t shown = 0; shown < sizes.size(); ++shown) {
      if (shown == 6) {
        out << " ...";
        break;
      }
      out << ' ' << sizes[shown].first << " B x" << sizes[shown].second;
    }
    out << "]\n";
  }
}

}  // namespace

void AllocationCounter::Start(bool sites) {
  if (sites) {
    std::array<void*, 2> warm{};
    (void)::backtrace(warm.data(), static_cast<int>(warm.size()));  // loads the unwinder now
  }
  state.counts = {};
  state.siteCount = 0;
  state.sitesLost = 0;
  state.sites = sites;
  state.counting = true;
}

AllocationCounts AllocationCounter::Stop() {
  state.counting = false;
  state.sites = false;
  return state.counts;
}

void AllocationCounter::PrintRecordedSites(std::ostream& out) {
  std::map<void*, std::string> names;
  const auto nameOf = [&names](void* frame) -> const std::string& {
    auto found = names.find(frame);
    if (found == names.end()) found = names.emplace(frame, FunctionOf(frame)).first;
    return found->second;
  };
  std::map<std::string, Group> byFunction;
  std::map<std::string, Group> byChain;
  for (std::size_t i = 0; i < state.siteCount; ++i) {
    const Site& site = state.recorded[i];
    int first = 0;
    while (first < site.depth && InAllocator(site.frames[static_cast<std::size_t>(first)])) ++first;
    std::string via;
    std::string function;
    std::string chain;
    std::size_t callers = 0;
    for (int frame = first; frame < site.depth && callers < CallersShown; ++frame) {
      const std::string& name = nameOf(site.frames[static_cast<std::size_t>(frame)]);
      if (name == "?") continue;  // internal linkage: the next named caller stands for it
      if (function.empty() && IsLibrary(name)) {
        if (via.empty()) via = name;
        continue;
      }
      if (function.empty()) function = name;
      chain += (callers++ == 0 ? "" : " <- ") + name;
    }
    if (function.empty()) function = chain = "?";
    const std::string kind = site.viaNew ? "new" : "malloc";
    const std::string head = kind + (via.empty() ? "" : " via " + via) + " in ";
    for (auto [groups, key] : {std::pair{&byFunction, kind + " in " + function}, std::pair{&byChain, head + chain}}) {
      Group& group = (*groups)[key];
      ++group.count;
      group.bytes += site.bytes;
      ++group.sizes[site.bytes];
    }
  }
  out << "Allocations of one check by the function that made them (" << state.siteCount << " in all";
  if (state.sitesLost > 0) out << ", " << state.sitesLost << " more not recorded";
  out << "):\n";
  PrintGroups(out, byFunction, 40);
  out << "By what allocated, where, and its callers:\n";
  PrintGroups(out, byChain, 60);
}

}  // namespace Bench
