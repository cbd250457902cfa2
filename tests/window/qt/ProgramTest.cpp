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
  void windowSaysWhyThePrefixCannotBeUsed_data();
  void windowSaysWhyThePrefixCannotBeUsed();

 private:
  // The program with arguments, in the environment of the test with changes (NAME=value), in the
  // working directory given or the scratch directory.
  Run Start(const QStringList& arguments, const QStringList& changes = {}, const QString& directory = {},
            const QString& outputFile = {}) const;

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
                       const QString& outputFile) const {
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
  process.start(QStringLiteral(DRVCHECK_PROGRAM), arguments);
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
  QCOMPARE(run.out, QByteArray("drvcheck " DRVCHECK_EXPECTED_VERSION "\n"));
}

void ProgramTest::invalidCommandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("error");
  QTest::newRow("unknown option") << QStringList{"--bogus"} << "drvcheck: Unknown option 'bogus'.";
  QTest::newRow("unknown short option") << QStringList{"-x"} << "drvcheck: Unknown option 'x'.";
  QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << "drvcheck: Unknown options: p, l, a, t, f, o, r, m.";
  QTest::newRow("stray argument") << QStringList{"extra"} << "drvcheck: Unexpected argument 'extra'.";
  QTest::newRow("stray argument after --") << QStringList{"--print", "--", "--help"}
                                           << "drvcheck: Unexpected argument '--help'.";
  QTest::newRow("no directory after --prefix") << QStringList{"--print", "--prefix"}
                                               << "drvcheck: Missing value after '--prefix'.";
  QTest::newRow("empty directory") << QStringList{"--prefix", ""} << "drvcheck: Empty directory after '--prefix'.";
  QTest::newRow("with --help") << QStringList{"--help", "--bogus"} << "drvcheck: Unknown option 'bogus'.";
  QTest::newRow("both reports") << QStringList{"--print", "--json"}
                                << "drvcheck: --print and --json cannot be given together.";
}

void ProgramTest::invalidCommandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, error);
  const Run run = Start(arguments);
  QCOMPARE(run.status, 2);
  QVERIFY(!run.crashed);
  QCOMPARE(run.out, QByteArray());
  const QStringList lines = Lines(run.err);
  QVERIFY(lines.size() > 2);
  QCOMPARE(lines[0], error);
  QVERIFY2(lines[1].startsWith(QStringLiteral("Usage: ")), qPrintable(lines[1]));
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
  QTest::newRow("--prefix over WINEPREFIX") << QStringList{"--print", "--prefix", "prefix"}
                                            << QStringList{"WINEPREFIX=" + missing} << QString();
  QTest::newRow("--prefix over a relative WINEPREFIX") << QStringList{"--print", "--prefix", prefix_}
                                                       << QStringList{"WINEPREFIX=prefix"} << QString();
  QTest::newRow("WINEPREFIX") << QStringList{"--print"} << QStringList{"WINEPREFIX=" + prefix_} << QString();
  QTest::newRow("~/.wine") << QStringList{"--print"}
                           << QStringList{"HOME=" + scratch_.filePath(QStringLiteral("home-with-wine"))}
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
                                << "drvcheck: the Wine prefix " + base +
                                       "/file/prefix does not exist (from --prefix)" + hint;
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
  QTest::newRow("newline in the name")
      << QStringList{"--print", "--prefix", "two\nlines"} << QStringList{}
      << "drvcheck: the Wine prefix " + base + "/two?lines does not exist (from --prefix)" + hint;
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

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
