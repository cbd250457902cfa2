#include "window/qt/CommandLine.h"

#include <QCommandLineOption>

CommandLine::CommandLine(const QStringList& arguments) {
  parser_.setApplicationDescription(
      QStringLiteral("Lists the versions of shared database and run-time components in the system\n"
                     "directory of a Wine prefix, beside the recommended ones. Without --print it\n"
                     "opens its window."));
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

  const QCommandLineOption app(QStringLiteral("app"),
                               QStringLiteral("Report what the program NAME.EXE loads, through its own AppDefaults "
                                              "DLL overrides (default DRVCHECK.EXE)."),
                               QStringLiteral("NAME.EXE"));
  const QCommandLineOption wine(QStringLiteral("wine"),
                                QStringLiteral("The Wine installation whose built-in DLLs count, instead of the one "
                                               "found (WINEDLLPATH, the wine on PATH, /usr/lib/*/wine, /opt/wine-*)."),
                                QStringLiteral("DIR"));
  const QCommandLineOption details(QStringLiteral("details"),
                                   QStringLiteral("With --print: after the report, for each component the file on "
                                                  "disk, the file Wine reads, why, and how to make the native copy "
                                                  "load."));
  parser_.addOptions({app, wine, details});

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
  if (parser_.isSet(app)) wine_.app = parser_.value(app);
  if (parser_.isSet(wine)) wine_.wine = parser_.value(wine);
  wine_.details = parser_.isSet(details);
  if (wine_.app.isEmpty() || (wine_.wine && wine_.wine->isEmpty())) {
    error_ = QStringLiteral("Empty value after '--%1'.").arg(wine_.app.isEmpty() ? "app" : "wine");
    return;
  }
  if (wine_.details && !parser_.isSet(print) && !parser_.isSet(help) && !parser_.isSet(version)) {
    error_ = QStringLiteral("'--details' goes with '--print'.");
    return;
  }
  if (parser_.isSet(help)) {
    action_ = Action::Help;
  } else if (parser_.isSet(version)) {
    action_ = Action::Version;
  } else if (parser_.isSet(print)) {
    action_ = Action::Print;
  } else {
    action_ = Action::Window;
  }
}
