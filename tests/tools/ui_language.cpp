// Prints the user's UI language as a Windows language ID in four hex digits: on Windows (and
// under Wine) the system's, elsewhere the one the POSIX stand-ins take from the locale settings.
// The scripts run both under the same locale to see that the two builds take the same language.
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/posix/UserLanguage.h"
#endif

int main() {
#ifdef _WIN32
  const unsigned language = ::GetUserDefaultUILanguage();
#else
  const unsigned language = Platform::Posix::UserUiLanguage();
#endif
  return std::printf("%04x\n", language) == 5 ? 0 : 1;
}
