// What the window says above the report when its prefix cannot be used: one Slovenian line for
// each reason, with where the prefix probably is when a common wrong folder was chosen; nothing
// when the prefix has a system directory.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <string>

#include "window/qt/CheckedPrefix.h"

// The tests share one scratch directory, filled once by initTestCase, which Qt Test runs before
// the others. Each test that asks about the environment sets WINEPREFIX itself, so none depends on
// what the one before it left there.
class CheckedPrefixTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void notice_data();
  void notice();
  void noNoticeForAPrefixWithASystemDirectory();
  void pathIsThePrefixChecked_data();
  void pathIsThePrefixChecked();
  void underHome_data();
  void underHome();

 private:
  // Removed with its contents when the test object goes. Its name differs from run to run, so the
  // expected texts are put together from path().
  QTemporaryDir scratch_;
};

// Makes one folder tree for each case: a prefix with system32, one that stops at windows, one
// whose only system directory is syswow64, and a plain file where a folder is expected.
void CheckedPrefixTest::initTestCase() {
  QVERIFY(scratch_.isValid());
  const QString base = scratch_.path();
  QVERIFY(QDir().mkpath(base + "/prefix/drive_c/windows/system32"));
  QVERIFY(QDir().mkpath(base + "/no-system/drive_c/windows"));
  QVERIFY(QDir().mkpath(base + "/compatdata/220/pfx/drive_c/windows/syswow64"));
  QFile file(base + "/file");
  QVERIFY(file.open(QIODevice::WriteOnly));
  // With HOME in the scratch directory, an unset WINEPREFIX leads to a .wine that does not exist
  // there, whatever the person running the tests has at home.
  qputenv("HOME", base.toLocal8Bit());
}

void CheckedPrefixTest::notice_data() {
  QTest::addColumn<QByteArray>("winePrefix");  // "unset": WINEPREFIX is not set
  QTest::addColumn<QString>("notice");
  // The same path twice: as bytes in the local encoding for the environment, and as text for the
  // expected message.
  const QByteArray base = scratch_.path().toLocal8Bit();
  const QString shown = scratch_.path();
  // The ending shared by every notice. A suggested prefix, where there is one, comes after it.
  const QString empty = QString::fromUtf8(", zato je stolpec »Trenutno« prazen.");
  QTest::newRow("missing") << base + "/missing"
                           << "Predpona Wine " + shown + "/missing ne obstaja" + empty;
  QTest::newRow("no ~/.wine") << QByteArray("unset") << "Predpona Wine " + shown + "/.wine ne obstaja" + empty;
  QTest::newRow("a file") << base + "/file"
                          << "Predpona Wine " + shown + "/file ni mapa" + empty;
  QTest::newRow("no system directory") << base + "/no-system"
                                       << "Predpona Wine " + shown + "/no-system nima sistemske mape" + empty;
  // A relative path is refused before any folder is looked at, so this notice names no prefix.
  QTest::newRow("relative WINEPREFIX") << QByteArray("prefix")
                                       << QString::fromUtf8(
                                              "WINEPREFIX ni absolutna pot, zato ni preverjena nobena predpona Wine") +
                                              empty;
  // The folder name holds a real line feed, and the notice shows it as the four characters \x0a;
  // otherwise the notice would break into two lines.
  QTest::newRow("newline in the name") << base + "/two\nlines"
                                       << "Predpona Wine " + shown + "/two\\x0alines ne obstaja" + empty;
  // The common wrong folders, and the prefix they belong to.
  const QString pfx = shown + "/compatdata/220/pfx";
  // Here the prefix is one level below the chosen folder, in pfx; in the next two rows it lies
  // above it, three levels up from syswow64 and one up from drive_c.
  QTest::newRow("compatdata without pfx")
      << base + "/compatdata/220"
      << "Predpona Wine " + shown + "/compatdata/220 nima sistemske mape" + empty + " Ste mislili " + pfx + "?";
  QTest::newRow("syswow64 itself") << base + "/compatdata/220/pfx/drive_c/windows/syswow64"
                                   << "Predpona Wine " + pfx + "/drive_c/windows/syswow64 nima sistemske mape" + empty +
                                          " Ste mislili " + pfx + "?";
  QTest::newRow("drive_c") << base + "/compatdata/220/pfx/drive_c"
                           << "Predpona Wine " + pfx + "/drive_c nima sistemske mape" + empty + " Ste mislili " + pfx +
                                  "?";
  // The folder above drive_c has no system directory either, so nothing is suggested.
  QTest::newRow("drive_c of a prefix without a system directory")
      << base + "/no-system/drive_c"
      << "Predpona Wine " + shown + "/no-system/drive_c nima sistemske mape" + empty;
}

void CheckedPrefixTest::notice() {
  QFETCH(QByteArray, winePrefix);
  QFETCH(QString, notice);
  // An unset variable is not the same as an empty one, so this row removes it, and with it the
  // value left by an earlier row.
  if (winePrefix == "unset") {
    qunsetenv("WINEPREFIX");
  } else {
    qputenv("WINEPREFIX", winePrefix);
  }
  const std::optional<std::string> said = CheckedPrefix::Notice();
  QVERIFY(said.has_value());
  QCOMPARE(QString::fromStdString(*said), notice);
  // Asked of every row, whatever its expected text: a notice is not empty and takes a single line.
  QVERIFY(!said->empty() && said->find('\n') == std::string::npos && said->find('\r') == std::string::npos);
}

void CheckedPrefixTest::noNoticeForAPrefixWithASystemDirectory() {
  qputenv("WINEPREFIX", (scratch_.path() + "/prefix").toLocal8Bit());
  QVERIFY(!CheckedPrefix::Notice().has_value());
}

// Path() tells which prefix is checked, not whether it can be used: a missing folder is still
// given. Slashes at the end are dropped, so prefix// becomes prefix, and a relative path gives no
// value at all.
void CheckedPrefixTest::pathIsThePrefixChecked_data() {
  QTest::addColumn<QByteArray>("winePrefix");
  QTest::addColumn<QString>("path");  // "none": no prefix is checked
  const QByteArray base = scratch_.path().toLocal8Bit();
  QTest::newRow("WINEPREFIX") << base + "/prefix//" << scratch_.path() + "/prefix";
  QTest::newRow("missing") << base + "/missing" << scratch_.path() + "/missing";
  QTest::newRow("refused") << QByteArray("prefix") << "none";
}

void CheckedPrefixTest::pathIsThePrefixChecked() {
  QFETCH(QByteArray, winePrefix);
  QFETCH(QString, path);
  qputenv("WINEPREFIX", winePrefix);
  QCOMPARE(QString::fromStdString(CheckedPrefix::Path().value_or("none")), path);
}

// Path and home are both handed over as text, so none of these folders has to exist.
void CheckedPrefixTest::underHome_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("home");
  QTest::addColumn<QString>("shown");
  QTest::newRow("~/.wine") << "/home/ana/.wine"
                           << "/home/ana"
                           << "~/.wine";
  QTest::newRow("home with a slash") << "/home/ana/.wine"
                                     << "/home/ana/"
                                     << "~/.wine";
  QTest::newRow("the home itself") << "/home/ana"
                                   << "/home/ana"
                                   << "~";
  // /home/ana is also how /home/anabela begins; the home may be replaced only where its name ends
  // at a slash or at the end of the path.
  QTest::newRow("a neighbour's") << "/home/anabela/.wine"
                                 << "/home/ana"
                                 << "/home/anabela/.wine";
  QTest::newRow("elsewhere") << "/srv/prefixes/office"
                             << "/home/ana"
                             << "/srv/prefixes/office";
  // With / as the home, every absolute path would lie under it and turn into ~/..., so it shortens
  // nothing.
  QTest::newRow("home is /") << "/opt/wine"
                             << "/"
                             << "/opt/wine";
  // An empty home is the beginning of any text and must not count as a match.
  QTest::newRow("no home") << "/opt/wine"
                           << ""
                           << "/opt/wine";
}

void CheckedPrefixTest::underHome() {
  QFETCH(QString, path);
  QFETCH(QString, home);
  QFETCH(QString, shown);
  QCOMPARE(QString::fromStdString(CheckedPrefix::UnderHome(path.toStdString(), home.toStdString())), shown);
}

// Makes a QCoreApplication and no window system connection, so the test needs no display.
QTEST_GUILESS_MAIN(CheckedPrefixTest)
#include "CheckedPrefixTest.moc"
