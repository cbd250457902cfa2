#include "bench/ReadCounter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Bench {
namespace {

constexpr const char* IoFile = "/proc/thread-self/io";

std::uint64_t Field(std::string_view text, std::string_view name) {
  const std::size_t at = text.find(name);
  if (at == std::string_view::npos) throw std::runtime_error(std::string(IoFile) + " has no " + std::string(name));
  std::string_view digits = text.substr(at + name.size());
  digits.remove_prefix(std::min(digits.find_first_not_of(' '), digits.size()));
  std::uint64_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

}  // namespace

ReadCounter::ReadCounter() : fd_(::open(IoFile, O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error(std::string("cannot open ") + IoFile + ": " + std::strerror(errno));
  (void)Take();
}

ReadCounter::~ReadCounter() { ::close(fd_); }

ReadCounter::Sample ReadCounter::Take() const {
  char text[512];
  const ssize_t n = ::pread(fd_, text, sizeof text, 0);
  if (n <= 0) throw std::runtime_error(std::string("cannot read ") + IoFile);
  const std::string_view view(text, static_cast<std::size_t>(n));
  return {Field(view, "rchar:"), Field(view, "syscr:"), static_cast<std::uint64_t>(n)};
}

}  // namespace Bench
