// The Linux program's command line: drvcheck [--prefix DIR] [--print | --json] [--list-prefixes]
// [--help] [--version] [--app NAME.EXE] [--wine DIR] [--details].
// Read before the application object exists, since the window needs a display and the rest
// must work without one.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

class CommandLine {
 public:
  enum class Action {
    Window,        // no option but --prefix: the window
    Print,         // the report to standard output
    ListPrefixes,  // the prefixes the front-ends made, one a line
    Json,          // the report to standard output as one JSON object
    Help,
    Version,
    Invalid,  // an unknown option, a stray argument or a missing value: error() says which
  };

  // arguments as the program got them, its own name first.
  explicit CommandLine(const QStringList& arguments);

  [[nodiscard]] Action action() const { return action_; }
  // The directory given with --prefix, as given.
  [[nodiscard]] const std::optional<QString>& prefix() const { return prefix_; }
  [[nodiscard]] const QString& error() const { return error_; }
  // --app NAME.EXE (default DRVCHECK.EXE), --wine DIR, --details: what Wine loads, and why.
  struct WineOptions {
    QString app = QStringLiteral("DRVCHECK.EXE");
    std::optional<QString> wine;
    bool details = false;
  };
  [[nodiscard]] const WineOptions& wineOptions() const { return wine_; }
  // The usage and the options. The program's name in it is taken from the application object,
  // so it is asked for once there is one.
  [[nodiscard]] QString helpText() const { return parser_.helpText(); }

 private:
  QCommandLineParser parser_;
  Action action_ = Action::Window;
  std::optional<QString> prefix_;
  WineOptions wine_;
  QString error_;
};
