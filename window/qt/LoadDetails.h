// What the Linux program tells the Wine knowledge before a check (--app, --wine), and the
// explanation --details adds after the report: for each component, the file on disk, the file
// Wine reads, why, and how to make the native copy load.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace LoadDetails {

// To be called before the first check, and again when another prefix is chosen: the command
// line's settings, and those of the front-end that made the prefix.
void Configure(const QString& app, const std::optional<QString>& wineDirectory);

// The explanation of the check just made (BuildReport has run), LF line ends.
[[nodiscard]] std::string Text();

}  // namespace LoadDetails
