// The report's own logic over a fake platform: system directory handling, version text, and
// the report's layout to the byte.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "version/Components.h"
#include "version/Module1.h"

namespace {

const std::string Sep(1, Platform::PathSeparator);
const std::string CrLf = "\r\n";

std::vector<std::string> SplitLines(const std::string& report) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = report.find(CrLf, start)) != std::string::npos; start = end + 2) {
    lines.push_back(report.substr(start, end - start));
  }
  EXPECT_EQ(start, report.size()) << "text after the last CR LF";
  return lines;
}

// ---- system directory ------------------------------------------------------------------------

struct SystemDirCase {
  const char* name;
  std::vector<Fake::SystemDirAnswer> answers;
  std::string expected;
  std::vector<Platform::UINT> sizesAsked;
};

void PrintTo(const SystemDirCase& c, std::ostream* os) { *os << c.name; }

class LoadSystemDirTest : public testing::TestWithParam<SystemDirCase> {};

TEST_P(LoadSystemDirTest, StoresTheDirectoryEndingInOneSeparator) {
  const SystemDirCase& c = GetParam();
  Fake::State& state = Fake::Reset();
  state.systemDirAnswers = c.answers;
  Module1::LoadSystemDir();
  EXPECT_EQ(Module1::SystemDir, c.expected);
  EXPECT_EQ(state.systemDirSizesAsked, c.sizesAsked);
}

const std::string Deep(200, 'd');
const std::string Fits(149, 'f');
const std::string JustTooLong(150, 'l');

const SystemDirCase SystemDirCases[] = {
    SystemDirCase{"NoTrailingSeparator", {{"C:\\WINDOWS\\SYSTEM"}}, "C:\\WINDOWS\\SYSTEM" + Sep, {150}},
    SystemDirCase{"TrailingSeparatorKept", {{"C:" + Sep}}, "C:" + Sep, {150}},
    // No system directory: the root of the current drive on Windows, none on the stand-ins.
    SystemDirCase{"FailedCall", {{"", true}}, Platform::RootStandsInForNoSystemDirectory ? Sep : "", {150}},
    SystemDirCase{"EmptyAnswer", {{""}}, Platform::RootStandsInForNoSystemDirectory ? Sep : "", {150}},
    SystemDirCase{"LongestThatFits", {{Fits}}, Fits + Sep, {150}},
    // 150 characters need 151 with the terminator: asked again with the size it needs.
    SystemDirCase{"ExactlyTheBufferIsTooLong", {{JustTooLong}}, JustTooLong + Sep, {150, 151}},
    SystemDirCase{"DeepDirectoryAskedAgain", {{Deep}}, Deep + Sep, {150, 201}},
    // A directory that keeps growing: after three tries the last buffer is taken as it is.
    SystemDirCase{"GivesUpOnEverGrowing",
                  {{std::string(160, 'a')}, {std::string(170, 'b')}, {std::string(180, 'c')}},
                  std::string(171, ' ') + Sep,
                  {150, 161, 171}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadSystemDirTest, testing::ValuesIn(SystemDirCases),
                         [](const testing::TestParamInfo<SystemDirCase>& param) { return param.param.name; });

// Where no system directory means none (the stand-ins), the report asks for no file at all; on
// Windows it asks for each name in the root of the current drive, as the system resolves it.
TEST(LoadSystemDir, WithoutASystemDirectoryTheReportReadsOnlyWhereTheSystemWould) {
  Fake::State& state = Fake::Reset();
  state.systemDirAnswers = {{"", true}};
  const std::string report = Module1::BuildReport();
  if (Platform::RootStandsInForNoSystemDirectory) {
    ASSERT_FALSE(state.sizeCalls.empty());
    EXPECT_EQ(state.sizeCalls.front(), Sep + "ASYCFILT.DLL");
  } else {
    EXPECT_EQ(state.sizeCalls, std::vector<std::string>{});
  }
  EXPECT_NE(report.find("\r\nASYCFILT.DLL        24045121       \r\n"), std::string::npos) << report;
}

TEST(LoadSystemDir, EveryCallReadsTheDirectoryAfresh) {
  Fake::State& state = Fake::Reset();
  state.systemDirAnswers = {{"first"}};
  Module1::LoadSystemDir();
  EXPECT_EQ(Module1::SystemDir, "first" + Sep);
  state.systemDirAnswers = {{"first"}, {"second"}};
  Module1::LoadSystemDir();
  EXPECT_EQ(Module1::SystemDir, "second" + Sep);
}

// ---- version text ----------------------------------------------------------------------------

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

struct VersionCase {
  const char* name;
  Fake::VersionFile file;
  std::string expected;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class FileVersionTextTest : public testing::TestWithParam<VersionCase> {};

TEST_P(FileVersionTextTest, GivesThePartsRunTogetherOrNothing) {
  const VersionCase& c = GetParam();
  Fake::Reset().files["X.DLL"] = c.file;
  EXPECT_EQ(Module1::FileVersionText("X.DLL"), c.expected);
  EXPECT_EQ(Module1::FileVersionText("X.DLL"), c.expected) << "the same file read twice";
}

const auto V2_40_4512_1 = Fake::FixedFileInfo(2, 40, 4512, 1);

const VersionCase VersionCases[] = {
    VersionCase{"Example", {V2_40_4512_1}, "24045121"},
    VersionCase{"ZerosPrinted", {Fake::FixedFileInfo(6, 0, 0, 0)}, "6000"},
    VersionCase{"NoSeparatorA", {Fake::FixedFileInfo(1, 11, 1, 1)}, "11111"},
    VersionCase{"NoSeparatorB", {Fake::FixedFileInfo(11, 1, 1, 1)}, "11111"},
    VersionCase{"Unsigned", {Fake::FixedFileInfo(65535, 65535, 65535, 65535)}, "65535655356553565535"},
    // A short root block fills only the front of the record; the rest stays zero.
    VersionCase{"RootUpToFileVersionMS", {Cut(V2_40_4512_1, 12)}, "24000"},
    VersionCase{"RootEndsInsideFileVersionMS", {Cut(V2_40_4512_1, 10)}, "04000"},
    VersionCase{"EmptyRoot", {Cut(V2_40_4512_1, 0)}, "0000"},
    // A longer one is cut to the record.
    VersionCase{"LongRoot",
                {[] {
                  auto v = V2_40_4512_1;
                  v.resize(400, 0xEE);
                  return v;
                }()},
                "24045121"},
    VersionCase{"DataCallFails", {V2_40_4512_1, true}, ""},
    VersionCase{"QueryFails", {V2_40_4512_1, false, true}, ""},
    VersionCase{"PlatformRaisesAnError", {V2_40_4512_1, false, false, true}, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, FileVersionTextTest, testing::ValuesIn(VersionCases),
                         [](const testing::TestParamInfo<VersionCase>& param) { return param.param.name; });

// ---- answers that do not hold together -------------------------------------------------------
// The platform's calls are outside input too: a size, a block or a value that does not fit is no
// version, and no version is ever made of bytes from outside the buffer. Each case changes one
// answer for the file whose block is 60 bytes: an 8-byte header and the 52-byte root value.

Fake::VersionFile Lying(void (*lie)(Fake::VersionFile&)) {
  Fake::VersionFile file{V2_40_4512_1};
  lie(file);
  return file;
}

constexpr std::ptrdiff_t BlockEnd = 60;

const VersionCase LyingCases[] = {
    // The size call
    VersionCase{"SizeZero", Lying([](auto& f) { f.sizeAnswer = 0; }), ""},
    VersionCase{"SizeBelowABlockHeader", Lying([](auto& f) { f.sizeAnswer = 5; }), ""},
    VersionCase{"SizeOfABlockHeader", Lying([](auto& f) { f.sizeAnswer = 6; }), ""},
    VersionCase{"SizeSmallerThanTheBlock", Lying([](auto& f) { f.sizeAnswer = 20; }), ""},
    VersionCase{"SizeOneShortOfTheBlock", Lying([](auto& f) { f.sizeAnswer = 59; }), ""},
    // What the system's size call does: room to spare after the block.
    VersionCase{"SizeLargerThanTheBlock", Lying([](auto& f) { f.sizeAnswer = 124; }), "24045121"},
    // The data call
    // A block that claims more than the buffer holds is taken as far as the buffer reaches
    // (the query is handed it so: see BlockIsCutToTheBuffer).
    VersionCase{"BlockLongerThanTheBuffer", Lying([](auto& f) { f.blockLength = 61; }), "24045121"},
    VersionCase{"BlockOfAllBytes", Lying([](auto& f) { f.blockLength = 0xFFFF; }), "24045121"},
    VersionCase{"BlockShorterThanItsValue", Lying([](auto& f) { f.blockLength = 8; }), "24045121"},
    // The query: where the value is and how long
    VersionCase{"ValueJustBeforeTheBuffer", Lying([](auto& f) { f.queryOffset = -4; }), ""},
    VersionCase{"ValueFarBeforeTheBuffer", Lying([](auto& f) { f.queryOffset = -(1 << 20); }), ""},
    VersionCase{"ValueAtTheEndOfTheBuffer", Lying([](auto& f) { f.queryOffset = BlockEnd; }), ""},
    VersionCase{"ValueRunsOnePastTheEnd", Lying([](auto& f) { f.queryOffset = BlockEnd - 51; }), ""},
    VersionCase{"ValuePastTheBuffer", Lying([](auto& f) {
                  f.queryOffset = BlockEnd + 1;
                  f.queryLength = 0;
                }),
                ""},
    VersionCase{"ValueFarPastTheBuffer", Lying([](auto& f) { f.queryOffset = 1 << 20; }), ""},
    // Only the record's worth of the value is copied, so that much must lie in the buffer; a
    // longer length (the system gives wValueLength as the block declares it) reads no further.
    VersionCase{"LengthRunsPastTheRecordInside", Lying([](auto& f) { f.queryLength = 53; }), "24045121"},
    VersionCase{"LengthOfAllBytesFromInside", Lying([](auto& f) { f.queryLength = 0xFFFFFFFF; }), "24045121"},
    VersionCase{"LengthRunsPastTheBuffer", Lying([](auto& f) {
                  f.queryOffset = BlockEnd - 20;
                  f.queryLength = 21;
                }),
                ""},
    VersionCase{"LengthOfAllBytesNearTheEnd", Lying([](auto& f) {
                  f.queryOffset = BlockEnd - 20;
                  f.queryLength = 0xFFFFFFFF;
                }),
                ""},
    VersionCase{"ValueAtANullAddress", Lying([](auto& f) {
                  f.queryAddress = nullptr;
                  f.queryLength = 0;
                }),
                ""},
    VersionCase{"ValueInAnotherRecord", Lying([](auto& f) { f.queryAddress = Fake::RecordElsewhere.data(); }), ""},
    // What does fit is read: the value ending exactly at the end, and an empty value there,
    // which reads nothing and so fills nothing.
    VersionCase{"ValueEndsAtTheEnd", Lying([](auto& f) { f.queryOffset = BlockEnd - 52; }), "24045121"},
    VersionCase{"EmptyValueAtTheEnd", Lying([](auto& f) {
                  f.queryOffset = BlockEnd;
                  f.queryLength = 0;
                }),
                "0000"},
};

INSTANTIATE_TEST_SUITE_P(Lies, FileVersionTextTest, testing::ValuesIn(LyingCases),
                         [](const testing::TestParamInfo<VersionCase>& param) { return param.param.name; });

// The query walks the block by its own length: it is handed one no longer than the buffer.
TEST(ReadFixedFileInfo, BlockIsCutToTheBuffer) {
  for (const auto& [size, expected] : {std::pair<Platform::DWORD, std::uint16_t>{60, 60}, {124, 124}}) {
    Fake::State& state = Fake::Reset();
    state.files["X.DLL"] = Lying([](auto& f) { f.blockLength = 0xFFFF; });
    state.files["X.DLL"].sizeAnswer = size;
    EXPECT_EQ(Module1::FileVersionText("X.DLL"), "24045121");
    EXPECT_EQ(state.queriedBlockLengths, std::vector<std::uint16_t>{expected}) << "buffer of " << size;
  }
  // A block that fits is handed on as it is.
  Fake::State& state = Fake::Reset();
  state.files["X.DLL"] = Lying([](auto& f) { f.blockLength = 8; });
  EXPECT_EQ(Module1::FileVersionText("X.DLL"), "24045121");
  EXPECT_EQ(state.queriedBlockLengths, std::vector<std::uint16_t>{8});
}

TEST(ReadFixedFileInfo, LeavesTheRecordAloneWhenTheAnswersDoNotHoldTogether) {
  Fake::State& state = Fake::Reset();
  state.files["X.DLL"] = Lying([](auto& f) { f.queryOffset = BlockEnd - 51; });
  Module1::VS_FIXEDFILEINFO info;
  std::memset(&info, 0xAB, sizeof info);
  EXPECT_FALSE(Module1::ReadFixedFileInfo("X.DLL", info));
  EXPECT_EQ(info.dwSignature, 0xABABABABu);
  EXPECT_EQ(info.dwFileVersionMS, 0xABABABABu);
}

TEST(FileVersionText, MissingFileGivesNothing) {
  Fake::Reset();
  EXPECT_EQ(Module1::FileVersionText("NOWHERE.DLL"), "");
}

TEST(ReadFixedFileInfo, LeavesTheRecordAloneOnFailureAndFillsOnlyWhatTheRootHolds) {
  Fake::State& state = Fake::Reset();
  Module1::VS_FIXEDFILEINFO info;
  std::memset(&info, 0xAB, sizeof info);
  EXPECT_FALSE(Module1::ReadFixedFileInfo("NOWHERE.DLL", info));
  EXPECT_EQ(info.dwSignature, 0xABABABABu);

  state.files["SHORT.DLL"] = {Cut(V2_40_4512_1, 12)};
  EXPECT_TRUE(Module1::ReadFixedFileInfo("SHORT.DLL", info));
  EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(info.dwFileVersionMS, 0x00020028u);
  EXPECT_EQ(info.dwFileVersionLS, 0xABABABABu);
}

// ---- report ----------------------------------------------------------------------------------

constexpr const char* Header =
    "Ime                 Priporo\xC4\x8D"
    "eno    Trenutno";

TEST(BuildReport, WithNothingInstalledListsEveryComponentWithEmptyVersions) {
  Fake::State& state = Fake::Reset();
  state.systemDirAnswers = {{"C:\\W"}};
  const std::string report = Module1::BuildReport();
  const auto lines = SplitLines(report);
  ASSERT_EQ(lines.size(), 49u);
  EXPECT_EQ(lines[0], Header);
  for (std::size_t i = 0; i < Module1::Components.size(); ++i) {
    const Module1::Component& c = Module1::Components[i];
    const std::string& line = lines[i + 1];
    SCOPED_TRACE(line);
    // The name and the recommended version, in their columns, and nothing in the found column
    // but the padding up to it.
    std::istringstream fields(line);
    std::string name, recommended, rest;
    fields >> name >> recommended >> rest;
    EXPECT_EQ(name, c.fileName);
    EXPECT_EQ(recommended, c.recommendedVersion);
    EXPECT_EQ(rest, "");
    EXPECT_EQ(line.substr(20, recommended.size()), recommended);
    EXPECT_EQ(line.size(), 35u);
    // Looked for under the system directory by the name exactly as listed, in list order.
    EXPECT_EQ(state.sizeCalls.at(i), "C:\\W" + Sep + std::string(c.fileName));
  }
  EXPECT_EQ(state.sizeCalls.size(), 48u);
}

// The report's header names its columns over the values, counted in characters: "č" is two bytes
// in UTF-8, so a header padded by bytes would stand one place off its values.
TEST(BuildReport, HeaderNamesStandOverTheirColumnsInCharacters) {
  const auto characters = [](const std::string& text, std::size_t bytes) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes; ++i) count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return count;
  };
  Fake::State& state = Fake::Reset();
  state.systemDirAnswers = {{"S"}};
  state.files["S" + Sep + "ASYCFILT.DLL"] = {V2_40_4512_1};
  const auto lines = SplitLines(Module1::BuildReport());
  ASSERT_GE(lines.size(), 2u);
  const std::string& header = lines[0];
  const std::string& line = lines[1];
  ASSERT_EQ(line, "ASYCFILT.DLL        24045121       24045121");
  EXPECT_EQ(header.find("Ime"), 0u);
  EXPECT_EQ(characters(header, header.find("Priporo")), line.find("24045121"));
  EXPECT_EQ(characters(header, header.find("Trenutno")), line.rfind("24045121"));
  EXPECT_EQ(characters(header, header.size()), line.rfind("24045121") + 8);
}

// The name's field is 16 characters and the recommended version's 15 after an indent of 4; a
// field is padded to its width in characters (UTF-8) and never cut, so a longer one moves the
// rest of its line on.
TEST(ReportText, FieldsArePaddedToTheirWidthInCharacters) {
  const auto spaces = [](std::size_t count) { return std::string(count, ' '); };
  struct Case {
    const char* name;
    Module1::ReportRow row;
    std::string line;
  };
  const Case cases[] = {
      {"empty", {"", "", ""}, spaces(16 + 4 + 15)},
      {"as listed",
       {"ASYCFILT.DLL", "24045121", "24045121"},
       "ASYCFILT.DLL" + spaces(8) + "24045121" + spaces(7) + "24045121"},
      {"name filling its field",
       {"NAME6789ABCDEF.X", "1", "2"},
       "NAME6789ABCDEF.X" + spaces(4) + "1" + spaces(14) + "2"},
      {"name one longer", {"NAME6789ABCDEF.XY", "1", "2"}, "NAME6789ABCDEF.XY" + spaces(4) + "1" + spaces(14) + "2"},
      {"recommended filling its field", {"A", "123456789012345", "2"}, "A" + spaces(19) + "123456789012345" + "2"},
      {"recommended one longer", {"A", "1234567890123456", "2"}, "A" + spaces(19) + "1234567890123456" + "2"},
      // "Č" and "Ž" are two bytes each, "€" three.
      {"name in UTF-8", {"\xC4\x8C\xC5\xBD.DLL", "1", ""}, "\xC4\x8C\xC5\xBD.DLL" + spaces(10 + 4) + "1" + spaces(14)},
      {"recommended in UTF-8", {"A", "1\xE2\x82\xAC", "2"}, "A" + spaces(19) + "1\xE2\x82\xAC" + spaces(13) + "2"},
      {"longest found",
       {"A", "1", "65535655356553565535"},
       "A" + spaces(19) + "1" + spaces(14) + "65535655356553565535"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Module1::ReportText({c.row}), std::string(Header) + CrLf + c.line + CrLf) << c.name;
  }
  EXPECT_EQ(Module1::ReportText({}), std::string(Header) + CrLf) << "no rows";
  EXPECT_EQ(Module1::ReportText({cases[1].row, cases[0].row}),
            std::string(Header) + CrLf + cases[1].line + CrLf + cases[0].line + CrLf)
      << "two rows";
}

TEST(RootValueText, TheRecordAsFarAsTheValueReaches) {
  std::vector<std::uint8_t> value = Fake::FixedFileInfo(2, 40, 4512, 1);
  value.resize(sizeof(Module1::VS_FIXEDFILEINFO) + 100, 0x11);
  EXPECT_EQ(Module1::RootValueText(value.data(), sizeof(Module1::VS_FIXEDFILEINFO)), "24045121");
  EXPECT_EQ(Module1::RootValueText(value.data(), value.size()), "24045121") << "a longer value is cut to the record";
  // dwFileVersionMS is at 8, dwFileVersionLS at 12: a short value leaves the rest zero.
  EXPECT_EQ(Module1::RootValueText(value.data(), 12), "24000");
  EXPECT_EQ(Module1::RootValueText(value.data(), 10), "04000") << "the low word at 8 comes first in the file";
  EXPECT_EQ(Module1::RootValueText(value.data(), 0), "0000");
  EXPECT_EQ(Module1::RootValueText(nullptr, 52), "0000");
}

TEST(BuildReport, LinesShowFoundVersionsUnderTheirHead) {
  Fake::State& state = Fake::Reset();
  state.systemDirAnswers = {{"S"}};
  state.files["S" + Sep + "ASYCFILT.DLL"] = {V2_40_4512_1};
  state.files["S" + Sep + "DAO350.DLL"] = {Fake::FixedFileInfo(3, 51, 1608, 0)};
  state.files["S" + Sep + "XCDZIP35.OCX"] = {Fake::FixedFileInfo(65535, 0, 0, 1)};
  const auto lines = SplitLines(Module1::BuildReport());
  ASSERT_EQ(lines.size(), 49u);
  EXPECT_EQ(lines[1], "ASYCFILT.DLL        24045121       24045121");
  EXPECT_EQ(lines[5], "DAO350.DLL" + std::string(6 + 19, ' ') + "35116080");
  EXPECT_EQ(lines[48], "XCDZIP35.OCX        3500           65535001");
}

TEST(BuildReport, EveryReportReadsTheSystemAfreshAndTwoInARowAgree) {
  Fake::State& state = Fake::Reset();
  state.systemDirAnswers = {{"A"}};
  state.files["A" + Sep + "MFC42.DLL"] = {Fake::FixedFileInfo(6, 0, 8665, 0)};
  const std::string first = Module1::BuildReport();
  EXPECT_EQ(first, Module1::BuildReport());
  EXPECT_EQ(state.systemDirSizesAsked.size(), 2u);
  EXPECT_EQ(state.sizeCalls.size(), 96u);

  // The directory moved: the next report looks there.
  state.systemDirAnswers = {{"B"}};
  state.systemDirSizesAsked.clear();
  const std::string moved = Module1::BuildReport();
  EXPECT_NE(moved, first);
  EXPECT_EQ(Module1::SystemDir, "B" + Sep);
  EXPECT_NE(first.find("MFC42.DLL           6086650        6086650\r\n"), std::string::npos);
  EXPECT_NE(moved.find("MFC42.DLL           6086650        \r\n"), std::string::npos);
}

}  // namespace
