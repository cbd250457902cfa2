#include "wine/RegistryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "text/AsciiCase.h"
#include "text/Printable.h"

namespace Wine {
namespace {

constexpr std::string_view Header = "WINE REGISTRY Version 2";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads an escaped text from line at pos up to the unescaped closing character (a quote, or ']'
// for a key); pos ends after it. Escapes as Wine writes and reads them: \\ \" and the C letters,
// octal of up to 3 digits, \x and up to 4 hex digits, any other character for itself. False when
// the line ends first.
bool ReadEscaped(std::string_view line, std::size_t& pos, char close, std::string& out) {
  while (pos < line.size()) {
    const char c = line[pos++];
    if (c == close) return true;
    if (c != '\\') {
      out += c;  // bytes of UTF-8 pass through as they are
      continue;
    }
    if (pos == line.size()) return false;
    const char e = line[pos++];
    switch (e) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case 'e': out += '\x1b'; break;
      case 'x': {
        std::uint32_t code = 0;
        int digits = 0;
        while (digits < 4 && pos < line.size() && HexDigit(line[pos]) >= 0) {
          code = code * 16 + static_cast<std::uint32_t>(HexDigit(line[pos++]));
          ++digits;
        }
        if (digits == 0) {
          out += 'x';
        } else {
          Text::AppendUtf8(out, code);
        }
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          std::uint32_t code = static_cast<std::uint32_t>(e - '0');
          for (int digits = 1; digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++digits) {
            code = code * 8 + static_cast<std::uint32_t>(line[pos++] - '0');
          }
          Text::AppendUtf8(out, code);
        } else {
          out += e;
        }
    }
  }
  return false;
}

std::string Lower(std::string text) {
  Text::AsciiLowerInPlace(text);
  return text;
}

// The text up to the first NUL: what a program reading the value as a string sees.
std::string UpToNul(std::string text) {
  if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

// UTF-16LE bytes of hex data as UTF-8 text, up to the first NUL.
std::string FromUtf16(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const std::uint32_t unit = static_cast<std::uint32_t>(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) break;
    Text::AppendUtf8(out, unit);
  }
  return out;
}

class Parser {
 public:
  Parser(std::string_view text, const KeyFilter& keep) : text_(text), keep_(keep) {}

  RegistryRead Run() {
    std::string_view line;
    if (!NextLine(line) || !line.starts_with(Header)) {
      read_.state = RegistryRead::State::NotRegistry;
      return std::move(read_);
    }
    read_.state = RegistryRead::State::Read;
    while (NextLine(line)) {
      // Hex data that goes on over several lines: the next one starts with spaces.
      if (inHexData_) {
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
          ContinueHex(line);
          continue;
        }
        inHexData_ = false;  // cut short: the value stays, without its text
        hexValue_ = nullptr;
      }
      const auto start = line.find_first_not_of(" \t");
      if (start == std::string_view::npos) continue;
      line.remove_prefix(start);
      if (line.front() == ';' || line.front() == '#') continue;
      if (line.front() == '[') {
        KeyLine(line);
      } else if (line.front() == '"' || line.front() == '@') {
        ValueLine(line);
      } else {
        Bad();
      }
    }
    return std::move(read_);
  }

 private:
  bool NextLine(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const auto end = text_.find('\n', pos_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(pos_, stop - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = stop + 1;
    ++lineNumber_;
    return true;
  }

  void Bad() {
    if (read_.badLines++ == 0) read_.firstBadLine = lineNumber_;
  }

  void KeyLine(std::string_view line) {
    std::size_t pos = 1;
    std::string path;
    key_ = nullptr;
    if (!ReadEscaped(line, pos, ']', path)) {
      Bad();  // the values up to the next good key line have no key, as in Wine
      return;
    }
    path = Lower(std::move(path));
    if (keep_(path)) key_ = &read_.keys[path];
  }

  void ValueLine(std::string_view line) {
    std::size_t pos = 0;
    std::string name;
    if (line.front() == '@') {
      pos = 1;
    } else {
      pos = 1;
      if (!ReadEscaped(line, pos, '"', name)) {
        Bad();
        return;
      }
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos == line.size() || line[pos] != '=') {
      Bad();
      return;
    }
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    const std::string_view data = line.substr(pos);
    RegistryValue value;
    hexIsText_ = false;
    if (!Data(data, value)) {
      Bad();
    } else if (hexIsText_ && !inHexData_) {
      value.text = FromUtf16(hexBytes_);
    }  // the value is still there, with no usable text
    if (key_ == nullptr) return;
    if (inHexData_) {
      hexValue_ = &(*key_)[Lower(std::move(name))];
      *hexValue_ = value;
    } else {
      (*key_)[Lower(std::move(name))] = std::move(value);
    }
  }

  // Reads the data of a value; false when it is malformed.
  bool Data(std::string_view data, RegistryValue& value) {
    std::size_t pos = 0;
    if (data.starts_with("\"")) {
      pos = 1;
    } else if (data.starts_with("str(")) {
      const auto close = data.find("):\"");
      if (close == std::string_view::npos) return false;
      const std::string_view type = data.substr(4, close - 4);
      if (type != "1" && type != "2" && type != "7") return false;
      pos = close + 3;
    } else if (data.starts_with("hex")) {
      return StartHex(data);
    } else {
      // dword: and anything else Wine knows is no string; what it does not know is an error.
      return data.starts_with("dword:");
    }
    std::string text;
    if (!ReadEscaped(data, pos, '"', text)) return false;
    value.text = UpToNul(std::move(text));
    return true;
  }

  bool StartHex(std::string_view data) {
    std::size_t pos = 3;
    hexIsText_ = false;
    if (data.size() > pos && data[pos] == '(') {
      const auto close = data.find(')', pos);
      if (close == std::string_view::npos) return false;
      const std::string_view type = data.substr(pos + 1, close - pos - 1);
      hexIsText_ = type == "1" || type == "2" || type == "7";
      pos = close + 1;
    }
    if (pos >= data.size() || data[pos] != ':') return false;
    hexBytes_.clear();
    hexValue_ = nullptr;
    return HexBytes(data.substr(pos + 1));
  }

  // Reads comma-separated byte pairs; a trailing backslash continues on the next line.
  bool HexBytes(std::string_view data) {
    inHexData_ = false;
    std::size_t pos = 0;
    while (pos < data.size()) {
      const char c = data[pos];
      if (c == ' ' || c == '\t' || c == ',') {
        ++pos;
        continue;
      }
      if (c == '\\' && data.find_first_not_of(" \t", pos + 1) == std::string_view::npos) {
        inHexData_ = true;
        return true;
      }
      if (pos + 1 >= data.size() || HexDigit(c) < 0 || HexDigit(data[pos + 1]) < 0) return false;
      // Only text needs its bytes, and only as much as a load order can use.
      if (hexIsText_ && hexBytes_.size() < 4096) {
        hexBytes_.push_back(static_cast<std::uint8_t>(HexDigit(c) * 16 + HexDigit(data[pos + 1])));
      }
      pos += 2;
    }
    return true;
  }

  void ContinueHex(std::string_view line) {
    const bool ok = HexBytes(line);
    if (!ok) Bad();
    if (inHexData_) return;
    if (hexValue_ != nullptr && ok && hexIsText_) hexValue_->text = FromUtf16(hexBytes_);
    hexValue_ = nullptr;
  }

  std::string_view text_;
  const KeyFilter& keep_;
  std::size_t pos_ = 0;
  std::size_t lineNumber_ = 0;
  RegistryRead read_;
  std::unordered_map<std::string, RegistryValue>* key_ = nullptr;
  bool inHexData_ = false;
  bool hexIsText_ = false;
  std::vector<std::uint8_t> hexBytes_;
  RegistryValue* hexValue_ = nullptr;
};

}  // namespace

RegistryRead ParseRegistry(std::string_view text, const KeyFilter& keep) {
  RegistryRead read = Parser(text, keep).Run();
  return read;
}

RegistryRead ReadRegistryFile(const std::string& path, const KeyFilter& keep) {
  RegistryRead read;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    read.state = errno == ENOENT ? RegistryRead::State::Missing : RegistryRead::State::Unreadable;
    return read;
  }
  if (!S_ISREG(info.st_mode)) {
    read.state = RegistryRead::State::Unreadable;
    return read;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    read.state = RegistryRead::State::Unreadable;
    return read;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    read.state = RegistryRead::State::Unreadable;
    return read;
  }
  if (static_cast<std::uint64_t>(opened.st_size) > MaxRegistryFileSize) {
    ::close(fd);
    read.state = RegistryRead::State::TooLarge;
    return read;
  }
  // Read to the end, but never past the cap, even where the file grows meanwhile.
  std::string text(static_cast<std::size_t>(opened.st_size) + 1, '\0');
  std::size_t have = 0;
  while (true) {
    if (have == text.size()) {
      if (text.size() > MaxRegistryFileSize) {
        ::close(fd);
        read.state = RegistryRead::State::TooLarge;
        return read;
      }
      text.resize(std::min(text.size() * 2, MaxRegistryFileSize + 1));
    }
    const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      read.state = RegistryRead::State::Unreadable;
      return read;
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.resize(have);
  return ParseRegistry(text, keep);
}

std::optional<std::string> RegistryProblem(const std::string& path, const RegistryRead& read) {
  // Made only where there is something to say, which most checks do not find.
  const auto head = [&path] { return "drvcheck: the Wine registry " + path; };
  constexpr std::string_view tail = ", so Wine's default load order is reported where it holds no override\n";
  switch (read.state) {
    case RegistryRead::State::Missing: return std::nullopt;
    case RegistryRead::State::Read:
      if (read.badLines == 0) return std::nullopt;
      return head() + " has " + std::to_string(read.badLines) + " line(s) Wine cannot read (the first is line " +
             std::to_string(read.firstBadLine) + "); they are taken as Wine takes them\n";
    case RegistryRead::State::Unreadable: return (head() + " cannot be read").append(tail);
    case RegistryRead::State::TooLarge:
      return (head() + " is larger than " + std::to_string(MaxRegistryFileSize >> 20) + " MiB and is not read")
          .append(tail);
    case RegistryRead::State::NotRegistry:
      return (head() + " lacks the header \"WINE REGISTRY Version 2\" and is not read, as Wine reads none of it")
          .append(tail);
  }
  return std::nullopt;
}

}  // namespace Wine
