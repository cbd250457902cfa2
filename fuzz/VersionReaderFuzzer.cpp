// One input is one file's bytes, put where a component would be and read the way the report
// reads it: the size call, the data call, the root query and FileVersionText. Besides what the
// sanitizers catch, it checks what holds for any file whatever its contents, and the contract
// the differential against the system's VERSION.DLL relies on: the reader's account of the file
// (a location, or the reason there is none) is one answer, and the stand-ins give just that
// version. Its seeds include mutants on which the reader once disagreed with the system.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "image/SystemReach.h"
#include "image/VersionResource.h"
#include "platform/Platform.h"
#include "platform/posix/UserLanguage.h"
#include "tests/support/ImageBuilder.h"
#include "version/Module1.h"

namespace {

using Platform::DWORD;
using Platform::UINT;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "version reader fuzzer: %s\n", what);
  std::abort();
}

// One scratch directory for the whole run, removed at exit.
const std::string& ComponentPath() {
  static const std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "drvcheck-fuzz-XXXXXX").string();
    Require(::mkdtemp(dir.data()) != nullptr, "cannot make a scratch directory");
    static const std::string removeAtExit = dir;
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(removeAtExit, error);
    });
    return dir + "/COMPONENT.DLL";
  }();
  return path;
}

bool IsVersionText(const std::string& text) {
  if (text.size() > 20) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Queries the root of a buffer that GetFileVersionInfoA filled up to `filled` bytes.
bool QueryInside(const std::vector<std::uint8_t>& buffer, std::size_t filled, std::string* text) {
  void* value = nullptr;
  UINT length = 0;
  if (Platform::VerQueryValueA(buffer.data(), "\\", &value, &length) == 0) return false;
  const auto* at = static_cast<const std::uint8_t*>(value);
  Require(at >= buffer.data() && at <= buffer.data() + filled, "root value outside the buffer");
  Require(length <= static_cast<std::size_t>(buffer.data() + filled - at), "root value runs past the buffer");
  if (text != nullptr) *text = Module1::RootValueText(value, length);
  return true;
}

// The reader's own account of the bytes, with the languages the stand-ins ask for: a location
// exactly when there is no reason against one, inside the file and no larger than a block, whose
// root value the reader finds; and the version text that root value makes.
std::string ReaderAccount(std::span<const std::uint8_t> bytes) {
  const Image::FileSource source{bytes.size(),
                                 [bytes](std::uint64_t offset, std::span<std::uint8_t> out) {
                                   if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
                                   std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(),
                                               out.begin());
                                   return true;
                                 },
                                 {}};
  // The same bytes shown where they lie, as the Linux stand-ins' file shows them.
  Image::FileSource viewing = source;
  viewing.view = [bytes](std::uint64_t offset, std::size_t count) -> std::span<const std::uint8_t> {
    if (offset > bytes.size() || count > bytes.size() - offset) return {};
    // All the rest, as the stand-ins' file shows the rest of its window.
    return bytes.subspan(static_cast<std::size_t>(offset));
  };
  const Platform::Posix::ResourceLanguages ui = Platform::Posix::UserResourceLanguages();
  const auto languages = Image::PreferredLanguages(ui.user, ui.system, ui.parent);
  // As the stand-ins take it: within what the system's reader reads alike.
  const auto location = Image::FindVersionResourceInSystemReach(source, languages);
  Require(location.has_value() == (location.why() == Image::Refusal::None), "a location and a reason disagree");
  // The system's reach only ever takes a location away, and gives its own reason for it.
  const auto anywhere = Image::FindVersionResource(source, languages);
  const bool reachRefused = location.why() == Image::Refusal::ReadPastSeekLimit ||
                            location.why() == Image::Refusal::ImageTooLarge;
  Require(reachRefused || location.why() == anywhere.why(), "the system's reach changed the reason");
  Require(!location || (anywhere && anywhere->offset == location->offset && anywhere->size == location->size),
          "the system's reach moved the location");
  const auto viewed = Image::FindVersionResourceInSystemReach(viewing, languages);
  Require(viewed.why() == location.why() &&
              (!location || (viewed->offset == location->offset && viewed->size == location->size)),
          "viewed and read differ");
  if (!location) return "";
  Require(location->offset <= bytes.size() && location->size <= bytes.size() - location->offset,
          "location outside the file");
  Require(location->size <= Image::MaxVersionResourceSize, "location larger than a version block");
  // As the stand-ins' data call copies it: declared as long as it was copied.
  std::vector<std::uint8_t> block(bytes.begin() + static_cast<std::ptrdiff_t>(location->offset),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(location->offset + location->size));
  Image::DeclareCopiedLength(block);
  const auto root = Image::FindRootValue(block);
  Require(root.has_value(), "a location whose root value the reader does not find");
  Require(root->offset <= block.size() && root->length <= block.size() - root->offset, "root value outside the block");
  return Module1::RootValueText(block.data() + root->offset, root->length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ComponentPath();
  Require(TestSupport::WriteFile(path, {data, size}), "cannot write the input file");

  const std::string text = Module1::FileVersionText(path);
  Require(IsVersionText(text), "version text is not \"\" or up to 20 decimal digits");
  Require(text.empty() || text.size() >= 4, "version text of fewer than four parts");
  Require(text == ReaderAccount({data, size}), "FileVersionText disagrees with the reader's account");

  DWORD handle = 0;
  const DWORD needed = Platform::GetFileVersionInfoSizeA(path.c_str(), &handle);
  Require(needed <= 0xFFFF, "size call asks for more than a version block can hold");
  if (needed == 0) {
    std::vector<std::uint8_t> buffer(256);
    Require(Platform::GetFileVersionInfoA(path.c_str(), handle, 256, buffer.data()) == 0,
            "data call succeeds where the size call found nothing");
    Require(text.empty(), "a version text for a file without a version resource");
    return 0;
  }

  // Exactly the size asked for, so that the sanitizer sees any byte past it.
  std::vector<std::uint8_t> buffer(needed);
  Require(Platform::GetFileVersionInfoA(path.c_str(), handle, needed, buffer.data()) != 0,
          "data call fails where the size call found a resource");
  std::string queried;
  if (QueryInside(buffer, needed, &queried)) {
    Require(text == queried, "FileVersionText disagrees with the calls under it");
  } else {
    Require(text.empty(), "a version text where the root query fails");
  }

  // A caller that gives less room than asked for: nothing past it is written or read.
  const DWORD half = needed / 2;
  std::vector<std::uint8_t> small(half);
  if (half > 0 && Platform::GetFileVersionInfoA(path.c_str(), handle, half, small.data()) != 0) {
    QueryInside(small, half, nullptr);
  }
  return 0;
}
