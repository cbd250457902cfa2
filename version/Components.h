// The components the report lists, in report order, with the version recommended for each.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace Module1 {

struct Component {
  std::string_view fileName;            // as looked for in the system directory, 8.3, upper case
  std::string_view recommendedVersion;  // run-together version text, "" when none is recommended
};

inline constexpr std::size_t FileNameWidth = 12;
inline constexpr std::size_t RecommendedVersionWidth = 10;

inline constexpr std::array<Component, 48> Components{{
    {"ASYCFILT.DLL", "24045121"},
    {"COMCAT.DLL", "5021811"},
    {"COMCTL32.OCX", "608022"},
    {"COMDLG32.OCX", "608418"},
    {"DAO350.DLL", ""},
    {"DBGRID32.OCX", "51814"},
    {"DS16GT.DLL", "351037110"},
    {"DS32GT.DLL", "352044032"},
    {"EDT32X20.OCX", "2105"},
    {"EXPSRV.DLL", "6008540"},
    {"MFC40.DLL", "4106140"},
    {"MFC42.DLL", "6086650"},
    {"MSJET35.DLL", "35120260"},
    {"MSJINT35.DLL", "3516230"},
    {"MSJTER35.DLL", "3516230"},
    {"MSMAPI32.OCX", "608169"},
    {"MSRD2X35.DLL", "3516230"},
    {"MSREPL35.DLL", "35124040"},
    {"MSVBVM50.DLL", "528244"},
    {"MSVBVM60.DLL", "608495"},
    {"MSVCRT.DLL", "6186370"},
    {"MSVCRT40.DLL", "4200006201"},
    {"ODBC16GT.DLL", "351037110"},
    {"ODBC32.DLL", "352044032"},
    {"ODBC32GT.DLL", "352044032"},
    {"ODBCAD32.EXE", "352044032"},
    {"ODBCCP32.CPL", "352044032"},
    {"ODBCCP32.DLL", "352044032"},
    {"ODBCCR32.DLL", "352044032"},
    {"ODBCINT.DLL", "352044032"},
    {"ODBCJI32.DLL", "4044032"},
    {"ODBCJT32.DLL", "4044032"},
    {"ODBCTL32.DLL", "35117130"},
    {"ODBCTRAC.DLL", "352044032"},
    {"OLEAUT32.DLL", "24045121"},
    {"OLEPRO32.DLL", "5045121"},
    {"RICHED32.DLL", "5021341"},
    {"RICHTX32.OCX", "608418"},
    {"STDOLE2.TLB", "24045121"},
    {"VB5DB.DLL", "608169"},
    {"VB5STKIT.DLL", "503716"},
    {"VB6STKIT.DLL", "608169"},
    {"VBAJET32.DLL", "6018268"},
    {"VBAR332.DLL", "3006908"},
    {"VBRUN300.DLL", "30538"},
    {"VCF15.OCX", "5062"},
    {"VSOCX32.OCX", "50580"},
    {"XCDZIP35.OCX", "3500"},
}};

namespace detail {
constexpr bool ComponentsAreWellFormed() {
  for (std::size_t i = 0; i < Components.size(); ++i) {
    const Component& c = Components[i];
    if (c.fileName.empty() || c.fileName.size() > FileNameWidth) return false;
    if (c.recommendedVersion.size() > RecommendedVersionWidth) return false;
    for (char ch : c.recommendedVersion) {
      if (ch < '0' || ch > '9') return false;
    }
    if (i > 0 && !(Components[i - 1].fileName < c.fileName)) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::ComponentsAreWellFormed(),
              "component names must be short, unique and sorted; versions digits only");

}  // namespace Module1
