// The Linux program as it is started from a terminal or a script: its options, what it writes
// where, and its exit status. It runs with no display to connect to (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM unset) unless a case gives it one, and with a home of its own, so that ~/.wine is
// the test's.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include <unistd.h>

#include "tests/support/ImageBuilder.h"
#include "version/Module1.h"

namespace {

struct Run {
  int status = -1;
  bool crashed = false;
  QByteArray out;
  QByteArray err;
};

QStringList Lines(const QByteArray& text) {
  QStringList lines = QString::fromUtf8(text).split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void help_data();
  void help();
  void version_data();
  void version();
  void invalidCommandLine_data();
  void invalidCommandLine();
  void printsTheReport_data();
  void printsTheReport();
  void printFailsWithoutASystemDirectory_data();
  void printFailsWithoutASystemDirectory();
  void printFailsWhenTheReportCannotBeWritten();
  void noDisplay_data();
  void noDisplay();
  void withoutWineTheFilesOnDiskAreRead();
  void windowSaysWhyThePrefixCannotBeUsed_data();
  void windowSaysWhyThePrefixCannotBeUsed();
  void prefixIsTakenByItsBytes_data();
  void prefixIsTakenByItsBytes();
  void controlsAreShownEscaped_data();
  void controlsAreShownEscaped();

 private:
  // The program with arguments, in the environment of the test with changes (NAME=value), in the
  // working directory given or the scratch directory.
  // rawLast, when not empty, is passed after arguments as these bytes exactly, which need not be
  // UTF-8 (a QString argument could not hold them).
  Run Start(const QStringList& arguments, const QStringList& changes = {}, const QString& directory = {},
            const QString& outputFile = {}, const QByteArray& rawLast = {}) const;

  QTemporaryDir scratch_;
  QString prefix_;  // a Wine prefix with some of the components
  QByteArray report_;
};

void ProgramTest::initTestCase() {
  QVERIFY(scratch_.isValid());
  prefix_ = scratch_.filePath(QStringLiteral("prefix"));
  const QString system = prefix_ + "/drive_c/windows/syswow64";
  QVERIFY(QDir().mkpath(system));
  QVERIFY(QDir().mkpath(prefix_ + "/drive_c/windows/system32"));
  using TestSupport::ImageFormat;
  QVERIFY(TestSupport::WriteFile((system + "/asycfilt.dll").toStdString(),
                                 TestSupport::BuildImageWithVersion(ImageFormat::Pe32, {2, 40, 4512, 1})));
  QVERIFY(TestSupport::WriteFile((system + "/VBRUN300.DLL").toStdString(),
                                 TestSupport::BuildImageWithVersion(ImageFormat::Ne, {3, 0, 5, 38})));
  QVERIFY(TestSupport::WriteFile((system + "/Mfc42.Dll").toStdString(),
                                 TestSupport::BuildImageWithVersion(ImageFormat::Pe32Plus, {6, 0, 8665, 0})));
  QVERIFY(QDir().mkpath(scratch_.filePath(QStringLiteral("home"))));
  QVERIFY(QDir().mkpath(scratch_.filePath(QStringLiteral("home-with-wine"))));
  QVERIFY(QFile::link(prefix_, scratch_.filePath(QStringLiteral("home-with-wine/.wine"))));

  // What the window would show for the prefix, made here by the report itself.
  qputenv("WINEPREFIX", prefix_.toLocal8Bit());
  const std::string report = Module1::BuildReport();
  qunsetenv("WINEPREFIX");
  QVERIFY(report.find("ASYCFILT.DLL        24045121       24045121\r\n") != std::string::npos);
  QVERIFY(report.find("MFC42.DLL           6086650        6086650\r\n") != std::string::npos);
  report_ = QByteArray::fromStdString(report).replace("\r\n", "\n");
  QCOMPARE(Lines(report_).size(), 49);
}

Run ProgramTest::Start(const QStringList& arguments, const QStringList& changes, const QString& directory,
                       const QString& outputFile, const QByteArray& rawLast) const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WINEPREFIX"}) {
    environment.remove(QString::fromLatin1(name));
  }
  environment.insert(QStringLiteral("HOME"), scratch_.filePath(QStringLiteral("home")));
  for (const QString& change : changes) environment.insert(change.section('=', 0, 0), change.section('=', 1));

  QProcess process;
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(directory.isEmpty() ? scratch_.path() : directory);
  if (!outputFile.isEmpty()) process.setStandardOutputFile(outputFile);
  if (rawLast.isEmpty()) {
    process.start(QStringLiteral(DRVCHECK_PROGRAM), arguments);
  } else {
    // The shell's printf makes the bytes from octal escapes, which are plain ASCII.
    QString octal;
    for (const char byte : rawLast)
      octal += QStringLiteral("\\0%1").arg(static_cast<unsigned char>(byte), 3, 8, QChar('0'));
    process.start(
        QStringLiteral("/bin/sh"),
        QStringList{"-c", R"(last=$(printf '%b' "$1"); shift; exec "$0" "$@" "$last")", DRVCHECK_PROGRAM, octal} +
            arguments);
  }
  Run run;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.crashed = process.exitStatus() != QProcess::NormalExit;
  run.status = process.exitCode();
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

void ProgramTest::help_data() {
  QTest::addColumn<QString>("option");
  QTest::newRow("--help") << "--help";
  QTest::newRow("-h") << "-h";
  QTest::newRow("with --print") << "--print --help";
}

void ProgramTest::help() {
  QFETCH(QString, option);
  const Run run = Start(option.split(' '));
  QCOMPARE(run.status, 0);
  QCOMPARE(run.err, QByteArray());
  const QString text = QString::fromUtf8(run.out);
  QVERIFY2(text.startsWith(QStringLiteral("Usage: ") + DRVCHECK_PROGRAM + " [options]\n"), qPrintable(text));
  for (const char* shown : {"-h, --help", "-v, --version", "--prefix <DIR>", "--print"}) {
    QVERIFY2(text.contains(QString::fromLatin1(shown)), shown);
  }
  QVERIFY2(!text.contains(QStringLiteral("--help-all")), "Qt's own options are not taken");
}

void ProgramTest::version_data() {
  QTest::addColumn<QString>("option");
  QTest::newRow("--version") << "--version";
  QTest::newRow("-v") << "-v";
}

void ProgramTest::version() {
  QFETCH(QString, option);
  const Run run = Start({option});
  QCOMPARE(run.status, 0);
  QCOMPARE(run.err, QByteArray());
  QCOMPARE(run.out, QByteArray("drvcheck " DRVCHECK_EXPECTED_VERSION "\n"
                               "Copyright (C) 2026 DRVCHECK developers\n"
                               "License MIT: <https://opensource.org/licenses/MIT>.\n"
                               "This is free software: you are free to change and redistribute it.\n"
                               "There is NO WARRANTY, to the extent permitted by law.\n"));
}

void ProgramTest::invalidCommandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("error");
  QTest::newRow("unknown option") << QStringList{"--bogus"} << "drvcheck: unknown option '--bogus'";
  QTest::newRow("unknown short option") << QStringList{"-x"} << "drvcheck: unknown option '-x'";
  // Read as the short options -p -l -a ..., as getopt would.
  QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << "drvcheck: unknown option '-p'";
  QTest::newRow("stray argument") << QStringList{"extra"} << "drvcheck: unexpected argument 'extra'";
  QTest::newRow("stray argument after --")
      << QStringList{"--print", "--", "--help"} << "drvcheck: unexpected argument '--help'";
  QTest::newRow("no directory after --prefix")
      << QStringList{"--print", "--prefix"} << "drvcheck: missing value after '--prefix'";
  QTest::newRow("with --help") << QStringList{"--help", "--bogus"} << "drvcheck: unknown option '--bogus'";
  QTest::newRow("--details without --print") << QStringList{"--details"} << "drvcheck: '--details' goes with '--print'";
  QTest::newRow("empty --app") << QStringList{"--print", "--app", ""} << "drvcheck: empty value after '--app'";
  QTest::newRow("empty --wine") << QStringList{"--print", "--wine", ""} << "drvcheck: empty value after '--wine'";
  QTest::newRow("both reports") << QStringList{"--print", "--json"}
                                << "drvcheck: '--print' and '--json' cannot be given together";
}

void ProgramTest::invalidCommandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, error);
  const Run run = Start(arguments);
  QCOMPARE(run.status, 2);
  QVERIFY(!run.crashed);
  QCOMPARE(run.out, QByteArray());
  // The error and where to read more, not the whole help, as GNU programs have it.
  QCOMPARE(Lines(run.err), QStringList({error, "Try 'drvcheck --help' for more information."}));
}

// The report of the fixture prefix, to the byte, whichever way the prefix is chosen.
void ProgramTest::printsTheReport_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QStringList>("environment");
  QTest::addColumn<QString>("directory");
  const QString missing = scratch_.filePath(QStringLiteral("missing"));
  QTest::newRow("--prefix DIR") << QStringList{"--print", "--prefix", prefix_} << QStringList{} << QString();
  QTest::newRow("--prefix=DIR") << QStringList{"--prefix=" + prefix_ + "/", "--print"} << QStringList{} << QString();
  QTest::newRow("relative --prefix") << QStringList{"--print", "--prefix", "../prefix"} << QStringList{}
                                     << scratch_.filePath(QStringLiteral("home"));
  QTest::newRow("--prefix over WINEPREFIX")
      << QStringList{"--print", "--prefix", "prefix"} << QStringList{"WINEPREFIX=" + missing} << QString();
  QTest::newRow("--prefix over a relative WINEPREFIX")
      << QStringList{"--print", "--prefix", prefix_} << QStringList{"WINEPREFIX=prefix"} << QString();
  QTest::newRow("WINEPREFIX") << QStringList{"--print"} << QStringList{"WINEPREFIX=" + prefix_} << QString();
  QTest::newRow("~/.wine") << QStringList{"--print"}
                           << QStringList{"HOME=" + scratch_.filePath(QStringLiteral("home-with-wine"))} << QString();
  // What the desktop entry passes when it is started without a folder.
  QTest::newRow("empty --prefix=") << QStringList{"--prefix=", "--print"}
                                   << QStringList{"HOME=" + scratch_.filePath(QStringLiteral("home-with-wine"))}
                                   << QString();
  QTest::newRow("empty --prefix") << QStringList{"--print", "--prefix", ""} << QStringList{"WINEPREFIX=" + prefix_}
                                  << QString();
}

void ProgramTest::printsTheReport() {
  QFETCH(QStringList, arguments);
  QFETCH(QStringList, environment);
  QFETCH(QString, directory);
  const Run run = Start(arguments, environment, directory);
  QCOMPARE(run.err, QByteArray());
  QCOMPARE(run.status, 0);
  QCOMPARE(run.out, report_);
}

// No report and one line that names the prefix and what it lacks.
void ProgramTest::printFailsWithoutASystemDirectory_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QStringList>("environment");
  QTest::addColumn<QString>("message");
  const QString base = scratch_.path();
  QVERIFY(QDir().mkpath(base + "/no-windows/drive_c"));
  QVERIFY(QDir().mkpath(base + "/no-system/drive_c/windows/Fonts"));
  QVERIFY(QDir().mkpath(base + "/empty"));
  QVERIFY(TestSupport::WriteFile((base + "/file").toStdString(), {}));
  const QString hint = "; choose another with --prefix DIR or WINEPREFIX=DIR";
  const QString refusalHint = "; choose one with --prefix DIR or an absolute WINEPREFIX";

  QTest::newRow("missing") << QStringList{"--print", "--prefix", "missing"} << QStringList{}
                           << "drvcheck: the Wine prefix " + base + "/missing does not exist (from --prefix)" + hint;
  QTest::newRow("a file") << QStringList{"--print"} << QStringList{"WINEPREFIX=" + base + "/file"}
                          << "drvcheck: the Wine prefix " + base + "/file is not a directory (from WINEPREFIX)" + hint;
  QTest::newRow("under a file") << QStringList{"--print", "--prefix", base + "/file/prefix"} << QStringList{}
                                << "drvcheck: the Wine prefix " + base + "/file/prefix does not exist (from --prefix)" +
                                       hint;
  QTest::newRow("empty directory") << QStringList{"--print", "--prefix", base + "/empty"} << QStringList{}
                                   << "drvcheck: the Wine prefix " + base +
                                          "/empty has no system directory: there is no drive_c (from --prefix)" + hint;
  QTest::newRow("no windows") << QStringList{"--print", "--prefix", base + "/no-windows"} << QStringList{}
                              << "drvcheck: the Wine prefix " + base +
                                     "/no-windows has no system directory: there is no drive_c/windows (from "
                                     "--prefix)" +
                                     hint;
  QTest::newRow("no system directory")
      << QStringList{"--print", "--prefix", base + "/no-system"} << QStringList{}
      << "drvcheck: the Wine prefix " + base +
             "/no-system has no system directory: neither drive_c/windows/syswow64 nor drive_c/windows/system32 is "
             "there (from --prefix)" +
             hint;
  QTest::newRow("no ~/.wine") << QStringList{"--print"} << QStringList{}
                              << "drvcheck: the Wine prefix " + base +
                                     "/home/.wine does not exist (the default, ~/.wine)" + hint;
  // Wine refuses a relative WINEPREFIX or HOME and runs nothing; so the program checks nothing.
  QTest::newRow("relative WINEPREFIX")
      << QStringList{"--print"} << QStringList{"WINEPREFIX=prefix"}
      << "drvcheck: WINEPREFIX is \"prefix\", not an absolute path, which Wine refuses: no prefix is checked" +
             refusalHint;
  QTest::newRow("empty WINEPREFIX")
      << QStringList{"--print"} << QStringList{"WINEPREFIX="}
      << "drvcheck: WINEPREFIX is \"\", not an absolute path, which Wine refuses: no prefix is checked" + refusalHint;
  QTest::newRow("relative HOME") << QStringList{"--print"} << QStringList{"HOME=./home-with-wine"}
                                 << "drvcheck: HOME is \"./home-with-wine\", not an absolute path, which Wine "
                                    "refuses: there is no ~/.wine to check" +
                                        refusalHint;
  // The common wrong folders: one inside a prefix's drive_c, and a Steam compatdata folder,
  // whose prefix is its pfx. A hint only names a folder that has a system directory.
  const QString steam = base + "/steamapps/compatdata/220";
  QVERIFY(QDir().mkpath(steam + "/pfx/drive_c/windows/syswow64"));
  const QString mean = "; did you mean " + steam + "/pfx?";
  QTest::newRow("system32 itself") << QStringList{"--print", "--prefix", steam + "/pfx/drive_c/windows/system32"}
                                   << QStringList{}
                                   << "drvcheck: the Wine prefix " + steam +
                                          "/pfx/drive_c/windows/system32 does not exist (from --prefix)" + mean;
  QTest::newRow("syswow64 itself") << QStringList{"--print", "--prefix", steam + "/pfx/drive_c/windows/syswow64/"}
                                   << QStringList{}
                                   << "drvcheck: the Wine prefix " + steam +
                                          "/pfx/drive_c/windows/syswow64 has no system directory: there is no "
                                          "drive_c (from --prefix)" +
                                          mean;
  QTest::newRow("drive_c") << QStringList{"--print"} << QStringList{"WINEPREFIX=" + steam + "/pfx/drive_c"}
                           << "drvcheck: the Wine prefix " + steam +
                                  "/pfx/drive_c has no system directory: there is no drive_c (from WINEPREFIX)" + mean;
  QTest::newRow("compatdata without pfx")
      << QStringList{"--print", "--prefix", steam} << QStringList{}
      << "drvcheck: the Wine prefix " + steam + " has no system directory: there is no drive_c (from --prefix)" + mean;
  QTest::newRow("drive_c of a prefix without a system directory")
      << QStringList{"--print", "--prefix", base + "/no-system/drive_c"} << QStringList{}
      << "drvcheck: the Wine prefix " + base +
             "/no-system/drive_c has no system directory: there is no drive_c "
             "(from --prefix)" +
             hint;
  QTest::newRow("newline in the name") << QStringList{"--print", "--prefix", "two\nlines"} << QStringList{}
                                       << "drvcheck: the Wine prefix " + base +
                                              "/two\\x0alines does not exist (from --prefix)" + hint;
}

void ProgramTest::printFailsWithoutASystemDirectory() {
  QFETCH(QStringList, arguments);
  QFETCH(QStringList, environment);
  QFETCH(QString, message);
  const Run run = Start(arguments, environment);
  QCOMPARE(run.status, 1);
  QCOMPARE(run.out, QByteArray());
  QCOMPARE(Lines(run.err), QStringList{message});
}

void ProgramTest::printFailsWhenTheReportCannotBeWritten() {
  if (!QFile::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full");
  const Run run = Start({"--print", "--prefix", prefix_}, {}, {}, QStringLiteral("/dev/full"));
  QCOMPARE(run.status, 1);
  QCOMPARE(Lines(run.err),
           QStringList{"drvcheck: could not write the report to standard output (No space left on device)"});
}

// Without --print, --help or --version the program needs a display; without one it ends with
// one line and status 1, whatever Qt's platform plugin had to say, and never aborts.
void ProgramTest::noDisplay_data() {
  QTest::addColumn<QStringList>("environment");
  QTest::addColumn<QString>("message");
  QTest::newRow("none set") << QStringList{}
                            << "drvcheck: no display to open the window on (DISPLAY is not set, WAYLAND_DISPLAY is "
                               "not set); drvcheck --print writes the report without a window";
  // A display number with no X server behind it: its socket is not there.
  int number = 32000;
  while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) ++number;
  const QString display = QStringLiteral(":%1").arg(number);
  QTest::newRow("no server") << QStringList{"DISPLAY=" + display}
                             << "drvcheck: no display to open the window on (DISPLAY is \"" + display +
                                    "\", WAYLAND_DISPLAY is not set); drvcheck --print writes the report without "
                                    "a window";
  QTest::newRow("xcb asked for") << QStringList{"QT_QPA_PLATFORM=xcb"}
                                 << "drvcheck: no display to open the window on (DISPLAY is not set, "
                                    "WAYLAND_DISPLAY is not set, QT_QPA_PLATFORM is \"xcb\"); drvcheck --print "
                                    "writes the report without a window";
}

void ProgramTest::noDisplay() {
  QFETCH(QStringList, environment);
  QFETCH(QString, message);
  const Run run = Start({"--prefix", prefix_}, environment);
  QVERIFY2(!run.crashed, "the program aborted");
  QCOMPARE(run.status, 1);
  QCOMPARE(run.out, QByteArray());
  QCOMPARE(Lines(run.err), QStringList{message});
}

// The window opens as ever (on the offscreen platform here, where it needs no display) and the
// terminal gets one line on why its report will be empty.
void ProgramTest::windowSaysWhyThePrefixCannotBeUsed_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QStringList>("environment");
  QTest::addColumn<QString>("message");
  const QString missing = scratch_.filePath(QStringLiteral("missing"));
  QTest::newRow("missing WINEPREFIX")
      << QStringList{} << QStringList{"WINEPREFIX=" + missing}
      << "drvcheck: the Wine prefix " + missing +
             " does not exist (from WINEPREFIX); choose another with --prefix DIR or WINEPREFIX=DIR";
  QTest::newRow("missing --prefix")
      << QStringList{"--prefix", "missing"} << QStringList{"WINEPREFIX=" + prefix_}
      << "drvcheck: the Wine prefix " + missing +
             " does not exist (from --prefix); choose another with --prefix DIR or WINEPREFIX=DIR";
  QTest::newRow("relative WINEPREFIX")
      << QStringList{} << QStringList{"WINEPREFIX=prefix"}
      << "drvcheck: WINEPREFIX is \"prefix\", not an absolute path, which Wine refuses: no prefix is checked; "
         "choose one with --prefix DIR or an absolute WINEPREFIX";
}

void ProgramTest::windowSaysWhyThePrefixCannotBeUsed() {
  QFETCH(QStringList, arguments);
  QFETCH(QStringList, environment);
  QFETCH(QString, message);
  QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
  processEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  processEnvironment.insert(QStringLiteral("HOME"), scratch_.filePath(QStringLiteral("home")));
  processEnvironment.remove(QStringLiteral("WINEPREFIX"));
  for (const QString& change : environment) {
    processEnvironment.insert(change.section('=', 0, 0), change.section('=', 1));
  }
  QProcess process;
  process.setProcessEnvironment(processEnvironment);
  process.setWorkingDirectory(scratch_.path());
  process.start(QStringLiteral(DRVCHECK_PROGRAM), arguments);
  QVERIFY(process.waitForStarted());
  QByteArray err;
  QVERIFY(QTest::qWaitFor(
      [&] {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
        return err.contains("drvcheck:") && err.endsWith('\n');
      },
      30000));
  QCOMPARE(process.state(), QProcess::Running);  // the window is open
  process.kill();
  process.waitForFinished();
  QStringList said;
  for (const QString& line : Lines(err)) {
    if (line.startsWith(QStringLiteral("drvcheck:"))) said << line;
  }
  QCOMPARE(said, QStringList{message});
}

// With no Wine to be found, the report is of the files as they lie on disk, and one line says so.
void ProgramTest::withoutWineTheFilesOnDiskAreRead() {
  const QString prefix = scratch_.filePath(QStringLiteral("no-wine-prefix"));
  QVERIFY(QDir().mkpath(prefix + QStringLiteral("/drive_c/windows/system32")));
  const Run run = Start({QStringLiteral("--print"), QStringLiteral("--details"), QStringLiteral("--prefix"), prefix,
                         QStringLiteral("--wine"), scratch_.filePath(QStringLiteral("nothing"))},
                        {QStringLiteral("WINEDLLPATH=")});
  QCOMPARE(run.status, 0);
  const QStringList lines = Lines(run.err);
  QCOMPARE(lines.size(), 1);
  QVERIFY2(lines.first().contains(QStringLiteral("the files on disk are read as they are")), qPrintable(lines.first()));
  QVERIFY(run.out.contains("What Wine reads for each component"));
}

// The directory given with --prefix is the one whose name has exactly those bytes, whatever they
// are; and the message names it with the bytes that are not UTF-8 escaped. Beside each prefix
// lies one whose name has U+FFFD where the byte was, which a conversion to text would pick.
void ProgramTest::prefixIsTakenByItsBytes_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("message");
  const QByteArray base = QFile::encodeName(scratch_.path());
  // A prefix under a Latin-1 name, and a missing one, each beside a prefix named with U+FFFD.
  QVERIFY(::symlink(prefix_.toLocal8Bit().constData(), (base + "/latin-\xe9").constData()) == 0);
  QVERIFY(QFile::link(prefix_, scratch_.filePath(QStringLiteral("missing-\uFFFD"))));
  QVERIFY(QDir().mkpath(scratch_.filePath(QStringLiteral("latin-\uFFFD"))));
  const QString hint = "; choose another with --prefix DIR or WINEPREFIX=DIR";
  QTest::newRow("a prefix named in Latin-1") << base + "/latin-\xe9" << 0 << QString();
  QTest::newRow("missing, beside U+FFFD")
      << base + "/missing-\xe9" << 1
      << "drvcheck: the Wine prefix " + scratch_.path() + "/missing-\\xe9 does not exist (from --prefix)" + hint;
  QTest::newRow("a bare C1 byte") << base + "/missing-\x9b" << 1
                                  << "drvcheck: the Wine prefix " + scratch_.path() +
                                         "/missing-\\x9b does not exist (from --prefix)" + hint;
}

void ProgramTest::prefixIsTakenByItsBytes() {
  QFETCH(QByteArray, name);
  QFETCH(int, status);
  QFETCH(QString, message);
  const Run run = Start({"--print", "--prefix"}, {}, {}, {}, name);
  QVERIFY(!run.crashed);
  QCOMPARE(run.status, status);
  if (status == 0) {
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, report_);
  } else {
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(Lines(run.err), QStringList{message});
  }
}

// Whatever a name, a value or an argument holds, no control character reaches the terminal:
// C0, DEL and C1 (as one byte or as UTF-8) are shown escaped, in every message that shows one.
void ProgramTest::controlsAreShownEscaped_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QStringList>("environment");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("message");
  const QString hint = "; choose another with --prefix DIR or WINEPREFIX=DIR";
  const QString missing = scratch_.path() + "/x";
  QTest::newRow("prefix with OSC and CSI")
      << QStringList{"--print", "--prefix", "x\x1b]0;t\x07\u009b2J\x7f"} << QStringList{} << 1
      << "drvcheck: the Wine prefix " + missing + "\\x1b]0;t\\x07\\u009b2J\\x7f does not exist (from --prefix)" + hint;
  QTest::newRow("WINEPREFIX with a newline")
      << QStringList{"--print"} << QStringList{"WINEPREFIX=" + missing + "\n\u0085"} << 1
      << "drvcheck: the Wine prefix " + missing + "\\x0a\\u0085 does not exist (from WINEPREFIX)" + hint;
  QTest::newRow("relative WINEPREFIX with CSI")
      << QStringList{"--print"} << QStringList{"WINEPREFIX=a\u009b31m"} << 1
      << "drvcheck: WINEPREFIX is \"a\\u009b31m\", not an absolute path, which Wine refuses: no prefix is "
         "checked; choose one with --prefix DIR or an absolute WINEPREFIX";
  QTest::newRow("DISPLAY with DEL and C1")
      << QStringList{"--prefix", prefix_} << QStringList{"DISPLAY=:1\x7f\u009b"} << 1
      << "drvcheck: no display to open the window on (DISPLAY is \":1\\x7f\\u009b\", WAYLAND_DISPLAY is not "
         "set); drvcheck --print writes the report without a window";
  QTest::newRow("stray argument with an escape")
      << QStringList{"a\x1b[2Jb"} << QStringList{} << 2 << "drvcheck: unexpected argument 'a\\x1b[2Jb'";
  QTest::newRow("unknown option with a C1 control")
      << QStringList{"--x\u009dy"} << QStringList{} << 2 << "drvcheck: unknown option '--x\\u009dy'";
}

void ProgramTest::controlsAreShownEscaped() {
  QFETCH(QStringList, arguments);
  QFETCH(QStringList, environment);
  QFETCH(int, status);
  QFETCH(QString, message);
  const Run run = Start(arguments, environment);
  QVERIFY(!run.crashed);
  QCOMPARE(run.status, status);
  QCOMPARE(run.out, QByteArray());
  QCOMPARE(Lines(run.err).value(0), message);
}

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
