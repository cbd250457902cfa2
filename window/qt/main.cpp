// The Linux program: the window, or with --print or --json the report on standard output. See
// CommandLine.h for the options.
#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "version/Module1.h"
#include "version/ReportOutput.h"
#include "window/qt/CheckedPrefix.h"
#include "window/qt/CommandLine.h"
#include "window/qt/Form1.h"
#include "window/qt/JsonReport.h"
#include "window/qt/NoDisplayExit.h"

namespace {

void Write(std::FILE* stream, const std::string& text) { std::fputs(text.c_str(), stream); }

void Write(std::FILE* stream, const QString& text) { Write(stream, text.toStdString()); }

void Write(std::FILE* stream, const char* text) { std::fputs(text, stream); }

// The report exactly as the window gets it, but for its line ends: LF, as text files have here;
// or, with json, as one JSON object.
int PrintReport(bool prefixFromOption, bool json) {
  if (const auto problem = CheckedPrefix::Problem(prefixFromOption)) {
    Write(stderr, *problem);
    return 1;
  }
  const std::string text = json ? JsonReport::Text() : ReportOutput::PrintText(Module1::CheckComponents());
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    Write(stderr, std::string("drvcheck: could not write the report to standard output (") + std::strerror(errno) +
                      ")\n");
    return 1;
  }
  return 0;
}

// Help, version, usage errors and --print: none of them needs a display.
int RunWithoutWindow(int& argc, char** argv, const CommandLine& command) {
  const QCoreApplication application(argc, argv);
  switch (command.action()) {
    case CommandLine::Action::Help:
      Write(stdout, command.helpText());
      return 0;
    case CommandLine::Action::Version:
      Write(stdout, QCoreApplication::applicationName() + ' ' + QCoreApplication::applicationVersion() + '\n');
      return 0;
    case CommandLine::Action::Print:
      return PrintReport(command.prefix().has_value(), false);
    case CommandLine::Action::Json:
      return PrintReport(command.prefix().has_value(), true);
    case CommandLine::Action::Invalid:
    case CommandLine::Action::Window:
      break;
  }
  Write(stderr, "drvcheck: " + command.error() + '\n' + command.helpText());
  return 2;
}

QStringList Arguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication::setApplicationName(QStringLiteral("drvcheck"));
  QCoreApplication::setApplicationVersion(QStringLiteral(DRVCHECK_VERSION));
  const CommandLine command(Arguments(argc, argv));
  if (command.action() != CommandLine::Action::Invalid && command.prefix() &&
      !CheckedPrefix::Use(*command.prefix())) {
    Write(stderr, "drvcheck: the relative --prefix cannot be taken from the current directory, which is gone\n");
    return 1;
  }
  if (command.action() != CommandLine::Action::Window) return RunWithoutWindow(argc, argv, command);

  std::optional<QApplication> application;
  {
    const NoDisplayExit noDisplay;
    application.emplace(argc, argv);
  }
  QGuiApplication::setDesktopFileName(QStringLiteral("drvcheck"));
  // The window and its report stay as they are; only the terminal hears why the report is empty.
  if (const auto problem = CheckedPrefix::Problem(command.prefix().has_value())) Write(stderr, *problem);
  Form1 form;
  form.show();
  return QApplication::exec();
}
