// drvcheck --list-prefixes over a fake home holding each front-end's layout: the lines a script
// cuts, the escapes that keep one prefix on one line, and the exit status. No display needed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <system_error>

namespace {

struct Run {
  int status = -1;
  QByteArray out;
  QByteArray err;
};

// Makes a prefix (a directory with drive_c) at relative under home, by its bytes.
bool MakePrefix(const QString& home, const QByteArray& relative) {
  std::error_code error;
  std::filesystem::create_directories((QFile::encodeName(home) + '/' + relative + "/drive_c").toStdString(), error);
  return !error;
}

bool WriteText(const QString& path, const QByteArray& text) {
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

Run Start(const QString& home, const QStringList& arguments, const QStringList& changes = {},
          const QString& outputFile = {}) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name :
       {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
    environment.remove(QString::fromLatin1(name));
  }
  environment.insert(QStringLiteral("HOME"), home);
  for (const QString& change : changes) environment.insert(change.section('=', 0, 0), change.section('=', 1));
  QProcess process;
  process.setProcessEnvironment(environment);
  if (!outputFile.isEmpty()) process.setStandardOutputFile(outputFile);
  process.start(QStringLiteral(DRVCHECK_PROGRAM), arguments);
  Run run;
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitCode();
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

}  // namespace

class ListPrefixesTest : public QObject {
  Q_OBJECT

 private slots:
  void eachFrontEndsLayout_data();
  void eachFrontEndsLayout();
  void everyFrontEndAtOnceInOrder();
  void noneFound();
  void unprintableBytesAreEscaped();
  void usageErrors_data();
  void usageErrors();
  void listThatCannotBeWritten();
};

void ListPrefixesTest::eachFrontEndsLayout_data() {
  QTest::addColumn<QByteArrayList>("prefixes");  // made under the home
  QTest::addColumn<QByteArray>("file");          // a configuration file under the home, or nothing
  QTest::addColumn<QByteArray>("text");          // its text; @ stands for the home
  QTest::addColumn<QByteArray>("expected");      // the output; @ stands for the home

  QTest::newRow("wine") << QByteArrayList{".wine"} << QByteArray() << QByteArray() << QByteArray("wine\t@/.wine\n");
  QTest::newRow("winetricks") << QByteArrayList{".local/share/wineprefixes/b", ".local/share/wineprefixes/a"}
                              << QByteArray() << QByteArray()
                              << QByteArray(
                                     "winetricks\t@/.local/share/wineprefixes/a\n"
                                     "winetricks\t@/.local/share/wineprefixes/b\n");
  QTest::newRow("bottles") << QByteArrayList{".local/share/bottles/bottles/Office"}
                           << QByteArray(".local/share/bottles/bottles/Office/bottle.yml")
                           << QByteArray("Name: Office\nRunner: sys-wine-8.0\n")
                           << QByteArray("bottles\t@/.local/share/bottles/bottles/Office\n");
  QTest::newRow("bottles custom path") << QByteArrayList{"Bottles/Custom"}
                                       << QByteArray(".local/share/bottles/bottles/Custom/bottle.yml")
                                       << QByteArray("Custom_Path: true\nPath: @/Bottles/Custom\n")
                                       << QByteArray("bottles\t@/Bottles/Custom\n");
  QTest::newRow("lutris") << QByteArrayList{"Games/app"} << QByteArray(".config/lutris/games/app-1.yml")
                          << QByteArray("game:\n  prefix: ~/Games/app\n") << QByteArray("lutris\t@/Games/app\n");
  QTest::newRow("playonlinux") << QByteArrayList{".PlayOnLinux/wineprefix/Office"}
                               << QByteArray(".PlayOnLinux/wineprefix/Office/playonlinux.cfg")
                               << QByteArray("ARCH=x86\nVERSION=4.0.3\n")
                               << QByteArray("playonlinux\t@/.PlayOnLinux/wineprefix/Office\n");
  QTest::newRow("steam, a second library")
      << QByteArrayList{".local/share/Steam/steamapps/compatdata/220/pfx", "Disk/Lib/steamapps/compatdata/440/pfx"}
      << QByteArray(".local/share/Steam/steamapps/libraryfolders.vdf")
      << QByteArray(
             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"@/.local/share/Steam\"\n\t}\n"
             "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"@/Disk/Lib\"\n\t}\n}\n")
      << QByteArray(
             "steam\t@/.local/share/Steam/steamapps/compatdata/220/pfx\n"
             "steam\t@/Disk/Lib/steamapps/compatdata/440/pfx\n");
}

void ListPrefixesTest::eachFrontEndsLayout() {
  QFETCH(QByteArrayList, prefixes);
  QFETCH(QByteArray, file);
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, expected);
  QTemporaryDir home;
  QVERIFY(home.isValid());
  const QByteArray root = QFile::encodeName(home.path());
  for (const QByteArray& prefix : prefixes) QVERIFY(MakePrefix(home.path(), prefix));
  if (!file.isEmpty()) QVERIFY(WriteText(home.filePath(QString::fromUtf8(file)), text.replace('@', root)));
  const Run run = Start(home.path(), {QStringLiteral("--list-prefixes")});
  QCOMPARE(run.status, 0);
  QCOMPARE(run.out, expected.replace('@', root));
  QCOMPARE(run.err, QByteArray());
}

void ListPrefixesTest::everyFrontEndAtOnceInOrder() {
  QTemporaryDir home;
  QVERIFY(home.isValid());
  for (const char* prefix : {".wine", ".local/share/wineprefixes/t", ".local/share/bottles/bottles/B", "Games/g",
                             ".PlayOnLinux/wineprefix/P", ".steam/steam/steamapps/compatdata/1/pfx", "Own/p"}) {
    QVERIFY(MakePrefix(home.path(), prefix));
  }
  QVERIFY(WriteText(home.filePath(QStringLiteral(".local/share/lutris/games/g.yml")),
                    "game:\n  prefix: " + QFile::encodeName(home.filePath(QStringLiteral("Games/g"))) + "\n"));
  const Run run = Start(home.path(), {QStringLiteral("--list-prefixes")},
                        {QStringLiteral("WINEPREFIX=") + home.filePath(QStringLiteral("Own/p"))});
  QCOMPARE(run.status, 0);
  QByteArray expected =
      "WINEPREFIX\t@/Own/p\nwine\t@/.wine\nwinetricks\t@/.local/share/wineprefixes/t\n"
      "bottles\t@/.local/share/bottles/bottles/B\nlutris\t@/Games/g\nplayonlinux\t@/.PlayOnLinux/wineprefix/P\n"
      "steam\t@/.steam/steam/steamapps/compatdata/1/pfx\n";
  QCOMPARE(run.out, expected.replace('@', QFile::encodeName(home.path())));
}

void ListPrefixesTest::noneFound() {
  QTemporaryDir home;
  QVERIFY(home.isValid());
  QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".wine"))));  // no drive_c: not a prefix
  const Run run = Start(home.path(), {QStringLiteral("--list-prefixes")});
  QCOMPARE(run.status, 0);
  QCOMPARE(run.out, QByteArray());
  QCOMPARE(run.err, QByteArray("drvcheck: no Wine prefix found\n"));
}

void ListPrefixesTest::unprintableBytesAreEscaped() {
  QTemporaryDir home;
  QVERIFY(home.isValid());
  QVERIFY(MakePrefix(home.path(), ".local/share/wineprefixes/a\tb\nc\\d\xff\xc2\x85\xe2\x80\xae\xc5\xa1"));
  const Run run = Start(home.path(), {QStringLiteral("--list-prefixes")});
  // QTemporaryDir cannot name a directory that is not UTF-8, so it goes by its bytes here.
  std::error_code error;
  std::filesystem::remove_all(QFile::encodeName(home.path()).toStdString() + "/.local", error);
  QCOMPARE(run.status, 0);
  QCOMPARE(run.out, "winetricks\t" + QFile::encodeName(home.path()) +
                        "/.local/share/wineprefixes/a\\x09b\\x0ac\\\\d\\xff\\u0085\\u202e\xc5\xa1\n");
}

void ListPrefixesTest::usageErrors_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::newRow("with --print") << QStringList{"--list-prefixes", "--print"};
  QTest::newRow("with --prefix") << QStringList{"--prefix", "/tmp", "--list-prefixes"};
}

void ListPrefixesTest::usageErrors() {
  QFETCH(QStringList, arguments);
  QTemporaryDir home;
  QVERIFY(home.isValid());
  const Run run = Start(home.path(), arguments);
  QCOMPARE(run.status, 2);
  QCOMPARE(run.out, QByteArray());
  QVERIFY(run.err.startsWith("drvcheck: '--list-prefixes' takes neither '--print', '--json' nor '--prefix'\n"));
}

void ListPrefixesTest::listThatCannotBeWritten() {
  QTemporaryDir home;
  QVERIFY(home.isValid());
  QVERIFY(MakePrefix(home.path(), ".wine"));
  const Run run = Start(home.path(), {QStringLiteral("--list-prefixes")}, {}, QStringLiteral("/dev/full"));
  QCOMPARE(run.status, 1);
  QVERIFY(run.err.startsWith("drvcheck: could not write the list of prefixes to standard output ("));
}

QTEST_APPLESS_MAIN(ListPrefixesTest)
#include "ListPrefixesTest.moc"
