// The Linux program: the window, or with --print or --json the report on standard output. See
// CommandLine.h for the options.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "text/Printable.h"
#include "version/Module1.h"
#include "version/ReportOutput.h"
#include "window/qt/CheckedPrefix.h"
#include "window/qt/CommandLine.h"
#include "window/qt/Form1.h"
#include "window/qt/FoundPrefixes.h"
#include "window/qt/JsonReport.h"
#include "window/qt/LoadDetails.h"
#include "window/qt/NoDisplayExit.h"

namespace {

constexpr const char* CopyrightText =
    "Copyright (C) 2026 DRVCHECK developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

void Write(std::FILE* stream, const std::string& text) { std::fputs(text.c_str(), stream); }

// The command line's bytes, as Arguments() put them in: see there.
std::string Bytes(const QString& fromArguments) { return fromArguments.toLatin1().toStdString(); }

void Write(std::FILE* stream, const char* text) { std::fputs(text, stream); }

// The report exactly as the window gets it, but for its line ends: LF, as text files have here;
// or, with json, as one JSON object. details adds, after the text, what Wine loads and why.
int PrintReport(bool prefixFromOption, bool details, bool json) {
  if (const auto problem = CheckedPrefix::Problem(prefixFromOption)) {
    Write(stderr, *problem);
    return 1;
  }
  std::string text = json ? JsonReport::Text() : ReportOutput::PrintText(Module1::CheckComponents());
  if (details && !json) text += LoadDetails::Text();
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    Write(stderr,
          std::string("drvcheck: could not write the report to standard output (") + std::strerror(errno) + ")\n");
    return 1;
  }
  return 0;
}

// Help, version, usage errors and --print: none of them needs a display.
int RunWithoutWindow(int& argc, char** argv, const CommandLine& command) {
  const QCoreApplication application(argc, argv);
  switch (command.action()) {
    case CommandLine::Action::Help: Write(stdout, command.helpText().toStdString()); return 0;
    case CommandLine::Action::Version:
      Write(stdout,
            (QCoreApplication::applicationName() + ' ' + QCoreApplication::applicationVersion() + '\n').toStdString());
      Write(stdout, CopyrightText);
      return 0;
    case CommandLine::Action::Print:
      return PrintReport(command.prefix().has_value(), command.wineOptions().details, false);
    case CommandLine::Action::ListPrefixes: return FoundPrefixes::Print(stdout, stderr);
    case CommandLine::Action::Json:
      return PrintReport(command.prefix().has_value(), command.wineOptions().details, true);
    case CommandLine::Action::Invalid:
    case CommandLine::Action::Window: break;
  }
  // One line and where to read more, as GNU programs do: the whole help would bury the error.
  Write(stderr,
        "drvcheck: " + Text::Printable(Bytes(command.error())) + "\nTry 'drvcheck --help' for more information.\n");
  return 2;
}

// Each byte of the arguments as one character (Latin-1), whatever the bytes are: a path may
// hold bytes that are not UTF-8, and a conversion to text would turn them into U+FFFD and so
// name another directory. The parser only looks at ASCII; what it gives back of an argument
// (--prefix's value, an error that quotes one) goes back to the same bytes through Bytes().
QStringList Arguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLatin1(argv[i]);
  return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication::setApplicationName(QStringLiteral("drvcheck"));
  QCoreApplication::setApplicationVersion(QStringLiteral(DRVCHECK_VERSION));
  const CommandLine command(Arguments(argc, argv));
  if (command.action() != CommandLine::Action::Invalid && command.prefix() &&
      !CheckedPrefix::Use(Bytes(*command.prefix()))) {
    Write(stderr, "drvcheck: the relative --prefix cannot be taken from the current directory, which is gone\n");
    return 1;
  }
  // Only what checks a prefix needs the front-end's launch settings read.
  const CommandLine::Action action = command.action();
  if (action == CommandLine::Action::Window || action == CommandLine::Action::Print ||
      action == CommandLine::Action::Json) {
    LoadDetails::Configure(command.wineOptions().app, command.wineOptions().wine);
  }
  if (command.action() != CommandLine::Action::Window) return RunWithoutWindow(argc, argv, command);

  std::optional<QApplication> application;
  {
    const NoDisplayExit noDisplay;
    application.emplace(argc, argv);
  }
  QGuiApplication::setDesktopFileName(QStringLiteral("drvcheck"));
  if (const auto problem = CheckedPrefix::Problem(command.prefix().has_value())) Write(stderr, *problem);
  Form1 form;
  // Which prefix is checked, and in the box above the report why it shows nothing: the desktop
  // entry's users never see standard error. Never a dialog.
  form.setCheckedPrefix(CheckedPrefix::UnderHome(CheckedPrefix::Path().value_or(std::string()),
                                                 QFile::encodeName(QDir::homePath()).toStdString()));
  form.setNotice([] { return CheckedPrefix::Notice().value_or(std::string()); });
  form.offerPrefixes(FoundPrefixes::Choices, [&form, &command](const std::string& path) {
    FoundPrefixes::Choose(path);
    LoadDetails::Configure(command.wineOptions().app, command.wineOptions().wine);
    form.setCheckedPrefix(CheckedPrefix::UnderHome(CheckedPrefix::Path().value_or(std::string()),
                                                   QFile::encodeName(QDir::homePath()).toStdString()));
  });
  form.show();
  return QApplication::exec();
}
