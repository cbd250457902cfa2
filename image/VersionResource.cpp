#include "image/VersionResource.h"

#include "image/ByteReader.h"
#include "image/Formats.h"
#include "image/Lookup.h"
#include "image/NeImage.h"
#include "image/PeImage.h"

namespace Image {

using namespace Format;

// Measured against the system's VERSION.DLL under several locales. Microsoft's article "Resource
// Language Loading Order" (KB 169483) gives Windows NT's order by the thread locale as
// neutral, the language, US English, LANG_NEUTRAL/SUBLANG_DEFAULT, then any; it predates the UI
// languages that Windows 7 and later go by, and the system's order is the one followed here.
LanguageOrder PreferredLanguages(std::uint16_t userUiLanguage, std::uint16_t systemUiLanguage,
                                 std::uint16_t parentLanguage) {
  const auto primary = [](std::uint16_t language, std::uint16_t sublanguage) {
    return MAKELANGID(static_cast<std::uint16_t>(language & PrimaryLanguageMask), sublanguage);
  };
  const std::uint16_t neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  const std::uint16_t englishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  return {{neutral, userUiLanguage, primary(userUiLanguage, SUBLANG_NEUTRAL), parentLanguage, systemUiLanguage,
           primary(systemUiLanguage, SUBLANG_NEUTRAL), englishUs},
          {neutral, userUiLanguage, primary(userUiLanguage, SUBLANG_NEUTRAL), primary(userUiLanguage, SUBLANG_DEFAULT),
           parentLanguage, systemUiLanguage, primary(systemUiLanguage, SUBLANG_NEUTRAL),
           primary(systemUiLanguage, SUBLANG_DEFAULT), englishUs}};
}

Result<Location> FindVersion(FileBytes& file, const LanguageOrder& languages, const ReadLimits& limits) {
  const auto dos = file.view(0, DosHeaderSize);
  if (dos.empty()) return Refusal::NotAnImage;
  ByteReader d(dos);
  const std::uint16_t magic = d.u16();
  const std::uint32_t newHeader = d.u32At(DosHeader_e_lfanew);
  if (magic != IMAGE_DOS_SIGNATURE) return Refusal::NotAnImage;

  const auto signature = file.view(newHeader, 2);
  if (signature.empty()) return Refusal::NotAnImage;
  if (ByteReader(signature).u16() == IMAGE_OS2_SIGNATURE) return FindNeVersion(file, newHeader);
  return FindPeVersion(file, newHeader, languages, limits);
}

Result<Location> FindVersionResource(const FileSource& file, const LanguageOrder& languages) {
  FileBytes bytes(file);
  return FindVersion(bytes, languages, ReadLimits{});
}

}  // namespace Image
