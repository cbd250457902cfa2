// The report's forms for scripts, from given rows: --print's text and --json's object and text.
#include "version/ReportOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Module1::ReportRow;

// One row has both versions, one no recommended version and one no found version, so an empty text
// in either column passes through both output forms.
const std::vector<ReportRow> Rows{
    {"ASYCFILT.DLL", "24045121", "24045121"}, {"DAO350.DLL", "", "3605101"}, {"VBRUN300.DLL", "30538", ""}};

TEST(ReportOutputTest, PrintTextIsTheReportWithLfLineEnds) {
  std::string expected = Module1::ReportText(Rows);
  // Drops only the CR of each pair, so "a\r\n" becomes "a\n"; every pass removes one pair, which
  // ends the loop.
  for (std::size_t at; (at = expected.find("\r\n")) != std::string::npos;) expected.erase(at, 1);
  EXPECT_EQ(ReportOutput::PrintText(Rows), expected);
  // The loop above would leave a CR that has no LF after it, so this also rules out a lone one.
  EXPECT_EQ(ReportOutput::PrintText(Rows).find('\r'), std::string::npos);
}

TEST(ReportOutputTest, ObjectHoldsTheRowsInOrderAndNoVerdict) {
  const auto object = ReportOutput::JsonObject({"1.2.3", "C:\\windows\\system32\\", std::nullopt}, Rows);
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  // Compares the order as well as the names: an object that sorted its keys would put components
  // first.
  EXPECT_EQ(keys, (std::vector<std::string>{"formatVersion", "programVersion", "systemDirectory", "components"}));
  EXPECT_EQ(object["formatVersion"], 1);
  // Must stop the test on a mismatch, since the loop indexes the array by the row count.
  ASSERT_EQ(object["components"].size(), Rows.size());
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    const auto& component = object["components"][i];
    // Exactly three members, so an added one, such as a verdict, fails here.
    EXPECT_EQ(component.size(), 3U) << component.dump();
    EXPECT_EQ(component["fileName"], std::string(Rows[i].fileName));
    EXPECT_EQ(component["recommendedVersion"], std::string(Rows[i].recommendedVersion));
    EXPECT_EQ(component["foundVersion"], Rows[i].foundVersion);
  }
}

TEST(ReportOutputTest, PrefixOnlyWhenGiven) {
  const auto object = ReportOutput::JsonObject({"1.2.3", "/p/drive_c/windows/syswow64/", "/p"}, Rows);
  EXPECT_EQ(object["prefix"], "/p");
  // Index 2 counts from zero: prefix follows formatVersion and programVersion, taking the place
  // systemDirectory has without it.
  EXPECT_EQ(std::next(object.items().begin(), 2).key(), "prefix");
}

// Text that is not UTF-8 still gives JSON that is: each byte that does not belong to a valid
// sequence becomes U+FFFD; valid text, beyond ASCII too, stays as it is, unescaped.
TEST(ReportOutputTest, TextThatIsNotUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string path;
    std::string written;
  };
  const std::string replacement = "\xEF\xBF\xBD";
  // The written column is the raw JSON text, escapes included. Replacement goes byte by byte: C0
  // AF gives two characters, ED A0 80 three.
  const std::vector<Case> cases{
      {"valid two-byte", "/home/ni\xC4\x8D/", "/home/ni\xC4\x8D/"},
      {"Latin-1 byte", "/home/ni\xE8/", "/home/ni" + replacement + "/"},
      {"cut sequence at the end", "/x\xC4", "/x" + replacement},
      {"overlong slash", "/x\xC0\xAF/", "/x" + replacement + replacement + "/"},
      {"surrogate", "/x\xED\xA0\x80", "/x" + replacement + replacement + replacement},
      {"control character", "/x\n", "/x\\n"},
      {"quote and backslash", "C:\\\"", "C:\\\\\\\""},
  };
  for (const Case& c : cases) {
    const std::string text = ReportOutput::JsonText(ReportOutput::JsonObject({"1.2.3", c.path, std::nullopt}, Rows));
    const std::string key = "\"systemDirectory\": \"";
    const std::size_t start = text.find(key);
    ASSERT_NE(start, std::string::npos) << c.name;
    // A quote inside the path is not taken for the end, because the closing one is followed by a
    // comma and LF; components comes after it, so that comma is there.
    const std::size_t end = text.find("\",\n", start);
    ASSERT_NE(end, std::string::npos) << c.name;
    EXPECT_EQ(text.substr(start + key.size(), end - start - key.size()), c.written) << c.name;
    // And it reads back as JSON (parse throws where it does not).
    EXPECT_TRUE(nlohmann::json::parse(text).is_object()) << c.name;
  }
}

TEST(ReportOutputTest, TextIsIndentedAndEndsInOneLf) {
  // No rows must still give an empty array, not a null or a left-out key.
  const std::string text = ReportOutput::JsonText(ReportOutput::JsonObject({"1.2.3", "/s/", std::nullopt}, {}));
  EXPECT_EQ(text,
            "{\n  \"formatVersion\": 1,\n  \"programVersion\": \"1.2.3\",\n  \"systemDirectory\": \"/s/\",\n"
            "  \"components\": []\n}\n");
}

}  // namespace
