#include "platform/Platform.h"

// File names on POSIX systems are bytes, and in practice UTF-8: the program's own text form.
namespace Platform {

std::string TextToAnsi(std::string_view text) { return std::string(text); }
std::string AnsiToText(std::string_view ansi) { return std::string(ansi); }

}  // namespace Platform
