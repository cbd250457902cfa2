#include "window/qt/CommandLine.h"

#include <QCommandLineOption>

namespace {

// Qt's parser words its errors as sentences ("Missing value after '--prefix'."); the program's
// messages are GNU-style clauses after "drvcheck: ".
QString Clause(QString text) {
  if (text.endsWith('.')) text.chop(1);
  if (!text.isEmpty()) text[0] = text[0].toLower();
  return text;
}

// An option as it would have been typed: Qt gives only its name.
QString Typed(const QString& name) { return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name; }

}  // namespace

CommandLine::CommandLine(const QStringList& arguments) {
  parser_.setApplicationDescription(
      QStringLiteral("Lists the versions of shared database and run-time components in the system\n"
                     "directory of a Wine prefix, beside the recommended ones. Without --print or\n"
                     "--json it opens its window."));
  // Qt's help option would also offer --help-all for Qt's own options, which this program does
  // not take; the same options without it, worded as the others are.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Display this help and exit."));
  parser_.addOption(help);
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Display the version, copyright and licence, and exit."));
  parser_.addOption(version);
  const QCommandLineOption prefix(
      QStringLiteral("prefix"),
      QStringLiteral("Check the Wine prefix <DIR> instead of $WINEPREFIX or ~/.wine. A relative <DIR> "
                     "is taken from the current directory; an empty one changes nothing."),
      QStringLiteral("DIR"));
  parser_.addOption(prefix);
  const QCommandLineOption print(
      QStringLiteral("print"),
      QStringLiteral("Write the report to standard output, with LF line ends, instead of opening the "
                     "window. Exit status 1, and no report, when the prefix has no system directory."));
  parser_.addOption(print);
  const QCommandLineOption listPrefixes(
      QStringLiteral("list-prefixes"),
      QStringLiteral("List the Wine prefixes found on this machine (WINEPREFIX, ~/.wine, winetricks, Bottles, "
                     "Lutris, PlayOnLinux, Steam), one a line: the front-end that made it, a tab, the path."));
  parser_.addOption(listPrefixes);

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

  const QCommandLineOption json(
      QStringLiteral("json"),
      QStringLiteral("Write the report to standard output as one JSON object (UTF-8), instead of opening "
                     "the window. Exit status 1, and no output, when the prefix has no system directory."));
  parser_.addOption(json);

  action_ = Action::Invalid;
  if (!parser_.parse(arguments)) {
    const QStringList unknown = parser_.unknownOptionNames();
    error_ = unknown.isEmpty() ? Clause(parser_.errorText())
                               : QStringLiteral("unknown option '%1'").arg(Typed(unknown.first()));
    return;
  }
  if (const QStringList stray = parser_.positionalArguments(); !stray.isEmpty()) {
    error_ = QStringLiteral("unexpected argument '%1'").arg(stray.first());
    return;
  }
  // The desktop entry passes --prefix=%f, which is --prefix= when it is started without a folder:
  // the prefix is then chosen as if the option were not there.
  if (parser_.isSet(prefix) && !parser_.value(prefix).isEmpty()) prefix_ = parser_.value(prefix);
  if (parser_.isSet(app)) wine_.app = parser_.value(app);
  if (parser_.isSet(wine)) wine_.wine = parser_.value(wine);
  wine_.details = parser_.isSet(details);
  if (wine_.app.isEmpty() || (wine_.wine && wine_.wine->isEmpty())) {
    error_ = QStringLiteral("empty value after '--%1'").arg(wine_.app.isEmpty() ? "app" : "wine");
    return;
  }
  if (wine_.details && !parser_.isSet(print) && !parser_.isSet(help) && !parser_.isSet(version)) {
    error_ = QStringLiteral("'--details' goes with '--print'");
    return;
  }
  if (parser_.isSet(help)) {
    action_ = Action::Help;
  } else if (parser_.isSet(version)) {
    action_ = Action::Version;
  } else if (parser_.isSet(listPrefixes)) {
    if (parser_.isSet(print) || parser_.isSet(json) || prefix_) {
      action_ = Action::Invalid;
      error_ = QStringLiteral("'--list-prefixes' takes neither '--print', '--json' nor '--prefix'");
      return;
    }
    action_ = Action::ListPrefixes;
  } else if (parser_.isSet(print) && parser_.isSet(json)) {
    error_ = QStringLiteral("'--print' and '--json' cannot be given together");
  } else if (parser_.isSet(json)) {
    action_ = Action::Json;
  } else if (parser_.isSet(print)) {
    action_ = Action::Print;
  } else {
    action_ = Action::Window;
  }
}
