// Far images as sparse files on the disk, read by the stand-ins: a version only where the
// system's 32-bit reader reads the same bytes, so that the Linux build gives what DRVCHECK.EXE
// gives (both give none for the rest).
#include <gtest/gtest.h>

#include <string>

#include "tests/posix/PosixFixtures.h"
#include "tests/support/FarImages.h"
#include "version/Module1.h"

namespace {

TEST(FarFiles, AVersionOnlyWithinTheSystemsReach) {
  const PosixTest::TempDir dir;
  for (const TestSupport::FarImage& image : TestSupport::FarImages()) {
    SCOPED_TRACE(image.name);
    const std::string path = (dir.path() / "far.dll").string();
    if (!TestSupport::WriteSparseFile(path, image)) GTEST_SKIP() << "no file of " << image.size << " bytes here";
    EXPECT_EQ(Module1::FileVersionText(path), image.inSystemReach ? "24045121" : "");
    std::filesystem::remove(path);
  }
}

}  // namespace
