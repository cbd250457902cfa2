// Linked into the tests that read fixture files through the stand-ins: the files are read as
// they are, never in place of a built-in of this machine's Wine (which ships msado15.dll and
// stdole2.tlb, say). The tests of the load order itself choose their own built-ins.
#include "wine/Details.h"

namespace {

const bool pinned = [] {
  Wine::Settings settings;
  settings.builtins = Wine::BuiltinDirectories{"/nonexistent/the-tests-have-no-wine", "the tests", {}};
  Wine::Configure(settings);
  return true;
}();

}  // namespace
