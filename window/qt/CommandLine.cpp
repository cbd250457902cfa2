#include "window/qt/CommandLine.h"

#include <QCommandLineOption>

CommandLine::CommandLine(const QStringList& arguments) {
  parser_.setApplicationDescription(
      QStringLiteral("Lists the versions of shared database and run-time components in the system\n"
                     "directory of a Wine prefix, beside the recommended ones. Without --print or\n"
                     "--json it opens its window."));
  // Qt's help option would also offer --help-all for Qt's own options, which this program does
  // not take; the same option without it.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Displays help on commandline options."));
  parser_.addOption(help);
  const QCommandLineOption version = parser_.addVersionOption();
  const QCommandLineOption prefix(
      QStringLiteral("prefix"),
      QStringLiteral("The Wine prefix to check, instead of $WINEPREFIX or ~/.wine. A relative <DIR> is "
                     "taken from the current directory."),
      QStringLiteral("DIR"));
  parser_.addOption(prefix);
  const QCommandLineOption print(
      QStringLiteral("print"),
      QStringLiteral("Write the report to standard output, with LF line ends, instead of opening the "
                     "window. Exit status 1, and no report, when the prefix has no system directory."));
  parser_.addOption(print);
  const QCommandLineOption json(
      QStringLiteral("json"),
      QStringLiteral("Write the report to standard output as one JSON object (UTF-8), instead of opening "
                     "the window. Exit status 1, and no output, when the prefix has no system directory."));
  parser_.addOption(json);

  action_ = Action::Invalid;
  if (!parser_.parse(arguments)) {
    error_ = parser_.errorText();
    return;
  }
  if (const QStringList stray = parser_.positionalArguments(); !stray.isEmpty()) {
    error_ = QStringLiteral("Unexpected argument '%1'.").arg(stray.first());
    return;
  }
  if (parser_.isSet(prefix)) {
    prefix_ = parser_.value(prefix);
    if (prefix_->isEmpty()) {
      error_ = QStringLiteral("Empty directory after '--prefix'.");
      return;
    }
  }
  if (parser_.isSet(help)) {
    action_ = Action::Help;
  } else if (parser_.isSet(version)) {
    action_ = Action::Version;
  } else if (parser_.isSet(print) && parser_.isSet(json)) {
    error_ = QStringLiteral("--print and --json cannot be given together.");
  } else if (parser_.isSet(json)) {
    action_ = Action::Json;
  } else if (parser_.isSet(print)) {
    action_ = Action::Print;
  } else {
    action_ = Action::Window;
  }
}
