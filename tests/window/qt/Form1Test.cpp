// The window as a person meets it, on the offscreen platform: its texts, places, keyboard
// order and font, and what a click on the button does to the text box and the mouse pointer.
#include <QAccessible>
#include <QCursor>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/ImageBuilder.h"
#include "version/Module1.h"
#include "window/qt/Form1.h"

namespace {

// A twip is 1/1440 inch, so at 96 pixels per inch a pixel is 1440 / 96 = 15 twips.
constexpr int TwipsPerPixel = 15;

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// What the box must hold for a report: its lines, without the CRs of their line ends.
QString Shown(const std::string& report) {
  // Replaces CR LF pairs alone. A CR without its LF would stay in the expected text and make a
  // comparison with the box fail.
  return QString::fromStdString(report).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// One entry for each paragraph of the document, however many rows it wraps to. Text that ends with
// a line end gives an empty last entry.
QStringList Blocks(const QPlainTextEdit& box) {
  QStringList blocks;
  for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
    blocks << block.text();
  }
  return blocks;
}

}  // namespace

// initTestCase builds a prefix with known files, points WINEPREFIX at it and keeps the report made
// from it in expected_. Every test then makes a Window of its own, so typed text and focus do not
// carry over; WINEPREFIX belongs to the whole process, and a test that changes it must put it
// back.
class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void texts();
  void geometry_data();
  void geometry();
  void keepsItsSize();
  void tabOrderAndInitialFocus();
  void textBoxScrollsVerticallyAndWraps();
  void resolvedFontIsFixedPitch();
  void clickShowsTheReport();
  void clickReplacesTheText_data();
  void clickReplacesTheText();
  void lineEndsBecomeLineBreaks_data();
  void lineEndsBecomeLineBreaks();
  void longReportScrolls();
  void waitCursorDuringTheCheck();
  void cursorRestoredWhenTheReportFails();
  void keyOnTheFocusedButtonRunsTheCheck_data();
  void keyOnTheFocusedButtonRunsTheCheck();
  void enterInText1BreaksTheLine();
  void accessibleNamesAndDescriptions_data();
  void accessibleNamesAndDescriptions();
  void reportOfAMissingPrefix();
  void titleNamesThePrefix_data();
  void titleNamesThePrefix();
  void noticeAboveTheReport();

 private:
  // A form with its two controls, found by object name. The form is declared first because members
  // are initialised in that order and the searches need it complete. findChild gives null for a
  // control that is missing or renamed; texts() checks both pointers.
  struct Window {
    Form1 form;
    QPlainTextEdit* text1;
    QPushButton* command1;

    // Without an argument the window makes the real report; tests of the click itself pass a
    // function of their own.
    explicit Window(Form1::ReportSource report = Module1::BuildReport)
        : form(std::move(report)),
          text1(form.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))),
          command1(form.findChild<QPushButton*>(QStringLiteral("Command1"))) {}
  };

  // Lives as long as the test object, since each real report reads its files again; its destructor
  // deletes the folder.
  QTemporaryDir prefix_;
  QString expected_;
};

// A Wine prefix with two of the components, one of them named in lower case as Wine names its
// own files, so that the report's contents are known.
void Form1Test::initTestCase() {
  // QVERIFY returns from the function on failure, and a failed initTestCase keeps the other tests
  // from running against a half-made prefix.
  QVERIFY(prefix_.isValid());
  const QString system = prefix_.filePath(QStringLiteral("drive_c/windows/system32"));
  QVERIFY(QDir().mkpath(system));
  using TestSupport::ImageFormat;
  QVERIFY(TestSupport::WriteFile((system + "/ASYCFILT.DLL").toStdString(),
                                 TestSupport::BuildImageWithVersion(ImageFormat::Pe32, {2, 40, 4512, 1})));
  // 6, 1, 8637 and 0 joined together give the 6186370 expected below.
  QVERIFY(TestSupport::WriteFile((system + "/msvcrt.dll").toStdString(),
                                 TestSupport::BuildImageWithVersion(ImageFormat::Pe32, {6, 1, 8637, 0})));
  qputenv("WINEPREFIX", prefix_.path().toLocal8Bit());

  // Comes after qputenv: made earlier, the report would describe whatever prefix the environment
  // named before.
  expected_ = Shown(Module1::BuildReport());
  const QStringList lines = expected_.split('\n');
  // One header line, 48 component lines and the empty text after the last line end. The header is
  // lines[0], so components count from 1.
  QCOMPARE(lines.size(), 50);
  QCOMPARE(lines[1], QStringLiteral("ASYCFILT.DLL        24045121       24045121"));
  QCOMPARE(lines[21], QStringLiteral("MSVCRT.DLL          6186370        6186370"));
}

void Form1Test::texts() {
  Window w;
  QCOMPARE(w.form.windowTitle(), Utf8("Preverjanje ustreznosti gonilnikov na sistemu"));
  QVERIFY(w.command1);
  QCOMPARE(w.command1->text(), Utf8("Sproži kontrolo"));
  QVERIFY(w.text1);
  QCOMPARE(w.text1->toPlainText(), QString());

  // The small image serves places such as the title bar and the larger one places such as a task
  // switcher; without one of them Qt scales another.
  const QList<QSize> sizes = w.form.windowIcon().availableSizes();
  QVERIFY2(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32)),
           "the window icon has a 16 and a 32 pixel image");
}

// Places and sizes as designed, in twips, at 15 twips per pixel.
void Form1Test::geometry_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("twips");
  QTest::newRow("client area") << "Form1" << QRect(0, 0, 6585, 6330);
  QTest::newRow("Text1") << "Text1" << QRect(60, 60, 6465, 5685);
  QTest::newRow("Command1") << "Command1" << QRect(1830, 5820, 2985, 465);
}

void Form1Test::geometry() {
  QFETCH(QString, name);
  QFETCH(QRect, twips);
  // Every number in the rows divides by 15 without a remainder, so nothing is cut off. The client
  // area becomes 439 by 422 pixels, Text1 431 by 379 at (4, 4), and Command1 199 by 31 at (122,
  // 388).
  const QRect pixels(twips.x() / TwipsPerPixel, twips.y() / TwipsPerPixel, twips.width() / TwipsPerPixel,
                     twips.height() / TwipsPerPixel);

  Window w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  // findChild searches the children and not the form itself, so the form's own row is handled
  // apart.
  QWidget* widget = name == "Form1" ? &w.form : w.form.findChild<QWidget*>(name);
  QVERIFY(widget);
  QCOMPARE(widget->size(), pixels.size());
  // The form is held to its size alone, because its place on the screen is not part of the design.
  if (widget != &w.form) QCOMPARE(widget->geometry(), pixels);
}

void Form1Test::keepsItsSize() {
  Window w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  const QSize size = w.form.size();
  const QRect text1 = w.text1->geometry();
  const QRect command1 = w.command1->geometry();

  // Larger than the form both ways. With equal minimum and maximum sizes Qt brings the request
  // back to the one size allowed.
  w.form.resize(800, 600);
  // Lets pending resize and layout events arrive, so that a late change would show in the
  // comparisons.
  QCoreApplication::processEvents();
  QCOMPARE(w.form.size(), size);
  QCOMPARE(w.form.minimumSize(), size);
  QCOMPARE(w.form.maximumSize(), size);
  QCOMPARE(w.text1->geometry(), text1);
  QCOMPARE(w.command1->geometry(), command1);
  QVERIFY(!w.form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(w.form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(w.form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

// Waits for the window to be active, not merely exposed: QApplication::focusWidget() is null while
// no window of the program is active.
void Form1Test::tabOrderAndInitialFocus() {
  Window w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowActive(&w.form));
  QCOMPARE(QApplication::focusWidget(), w.text1);

  // A QPlainTextEdit takes Tab as a character unless told to let it change the focus.
  QTest::keyClick(w.text1, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), w.command1);
  QCOMPARE(w.text1->toPlainText(), QString());  // Tab moved on, it typed nothing

  // Back to the start after two steps: the box and the button are the only stops.
  QTest::keyClick(w.command1, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), w.text1);
}

void Form1Test::textBoxScrollsVerticallyAndWraps() {
  Window w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  QVERIFY(w.text1->verticalScrollBar()->isVisible());  // even while the box is empty

  // No spaces in it, so it can wrap only if a break inside a word is allowed; at 300 characters it
  // cannot fit the 431 pixels of the box on one row.
  const QString line(300, 'x');
  QTest::keyClicks(w.text1, line);
  QCOMPARE(w.text1->toPlainText(), line);
  QVERIFY(!w.text1->horizontalScrollBar()->isVisible());
  QVERIFY2(w.text1->document()->begin().layout()->lineCount() > 1, "a long line wraps");
}

// Courier New where it is installed, a font with its metrics or another fixed-pitch font where
// it is not; with DRVCHECK_TEST_FONT_FALLBACK set, the run hides both and expects the fallback.
void Form1Test::resolvedFontIsFixedPitch() {
  Window w;
  const QFont font = w.text1->font();
  // QFont holds what was asked for, QFontInfo what the system really gave; the checks of family,
  // pitch and size need the latter.
  const QFontInfo info(font);
  qInfo() << "Text1's font:" << info.family() << info.pointSizeF() << "pt";

  QVERIFY(info.fixedPitch());
  const QFontMetrics metrics(font);
  // Every advance must equal that of a narrow i, or the report's columns would not line up. The č
  // matters most: a font without it borrows the glyph from another font, perhaps of another width.
  for (const char32_t c : {U'M', U'.', U' ', U'0', U'č'}) {
    QCOMPARE(metrics.horizontalAdvance(QString::fromUcs4(&c, 1)), metrics.horizontalAdvance('i'));
  }
  QVERIFY2(metrics.inFontUcs4(U'č'), "the report's header has a č");
  // 9.75 points are 13 pixels at 96 pixels per inch: 9.75 * 96 / 72.
  QCOMPARE(info.pointSizeF(), 9.75);
  QCOMPARE(info.weight(), 400);
  QVERIFY(!info.italic());
  QVERIFY(!info.underline());
  QVERIFY(!info.strikeOut());

  const QStringList courierAndTwin{QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")};
  // The variable only tells the test what to expect; the fonts themselves must be hidden by
  // whoever sets up the run.
  if (qEnvironmentVariableIsSet("DRVCHECK_TEST_FONT_FALLBACK")) {
    QVERIFY2(!courierAndTwin.contains(info.family()), "the hidden fonts are hidden");
  } else {
    QVERIFY2(courierAndTwin.contains(info.family()), qPrintable(info.family()));
  }
}

void Form1Test::clickShowsTheReport() {
  Window w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  QTest::mouseClick(w.command1, Qt::LeftButton);

  QCOMPARE(w.text1->toPlainText(), expected_);
  QStringList lines = expected_.split('\n');
  // Compared by paragraph as well, since toPlainText() gives a line feed for a line separator
  // inside a paragraph too and would not show the difference.
  QCOMPARE(Blocks(*w.text1), lines);
  QVERIFY(!w.text1->toPlainText().contains('\r'));
}

// Each row clicks clicksBefore times, types typedBefore at the end of the box and then clicks once
// more. Whatever was there, the box must hold one fresh report and nothing else.
void Form1Test::clickReplacesTheText_data() {
  QTest::addColumn<QString>("typedBefore");
  QTest::addColumn<int>("clicksBefore");
  QTest::newRow("text typed into the empty box") << "moje besedilo" << 0;
  QTest::newRow("second click") << "" << 1;
  QTest::newRow("report edited, then checked again") << "dodano" << 1;
}

void Form1Test::clickReplacesTheText() {
  QFETCH(QString, typedBefore);
  QFETCH(int, clicksBefore);

  Window w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowActive(&w.form));
  for (int i = 0; i < clicksBefore; ++i) QTest::mouseClick(w.command1, Qt::LeftButton);
  // The clicks may have moved the focus to the button and the report has put text in the box, so
  // focus and cursor are set anew before typing.
  w.text1->setFocus();
  w.text1->moveCursor(QTextCursor::End);
  QTest::keyClicks(w.text1, typedBefore);
  // Makes sure the typed text really is there to be replaced; for the row that types nothing this
  // is true anyway.
  QVERIFY(w.text1->toPlainText().endsWith(typedBefore));

  QTest::mouseClick(w.command1, Qt::LeftButton);
  QCOMPARE(w.text1->toPlainText(), expected_);
}

// A line end at the end of the report leaves an empty last paragraph, so two lines that both end
// in CR LF make three entries. Without it there is no extra one.
void Form1Test::lineEndsBecomeLineBreaks_data() {
  QTest::addColumn<QByteArray>("report");
  QTest::addColumn<QStringList>("blocks");
  QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b", ""};
  QTest::newRow("empty lines") << QByteArray("\r\n\r\nc\r\n") << QStringList{"", "", "c", ""};
  QTest::newRow("no line end at the end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
  // The literal is split because a hex escape takes every hex digit that follows: \x8d directly
  // before the e of "eno" would be read as \x8de.
  QTest::newRow("UTF-8") << QByteArray(
                                "Priporo\xc4\x8d"
                                "eno\r\n")
                         << QStringList{Utf8("Priporočeno"), ""};
}

void Form1Test::lineEndsBecomeLineBreaks() {
  QFETCH(QByteArray, report);
  QFETCH(QStringList, blocks);
  Window w([&report] { return report.toStdString(); });
  // click() runs the handler directly, so the window need not be shown.
  w.command1->click();
  QCOMPARE(Blocks(*w.text1), blocks);
}

void Form1Test::longReportScrolls() {
  Window w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  w.command1->click();

  QScrollBar* bar = w.text1->verticalScrollBar();
  // New text must leave the box at its beginning, with the header in sight, and not at the end of
  // what was inserted.
  QCOMPARE(bar->value(), 0);
  QVERIFY2(bar->maximum() > 0, "the report is taller than the box");
  QVERIFY(w.text1->cursorForPosition(QPoint(1, 1)).blockNumber() == 0);

  // The last component's line is out of sight until the box is scrolled to its end.
  const QTextCursor lastLine(w.text1->document()->findBlockByNumber(48));
  // Counted from 0, block 0 is the header, 48 the last component and 49 the empty one after the
  // last line end.
  QCOMPARE(lastLine.block().text(), expected_.split('\n')[48]);
  const QRect sight = w.text1->viewport()->rect();
  // cursorRect() is measured from the viewport's corner, so the same text cursor gives another
  // rectangle once the bar has moved.
  QVERIFY(!sight.contains(w.text1->cursorRect(lastLine)));
  bar->setValue(bar->maximum());
  QVERIFY(sight.contains(w.text1->cursorRect(lastLine)));
}

// The report function runs in the middle of the click, the one moment at which the test can see
// the pointer. It notes the shape there; the checks before and after show that the override is set
// for the check and taken away again.
void Form1Test::waitCursorDuringTheCheck() {
  // Stays empty both when the report function is not called and when it finds no override cursor,
  // so either fails the test.
  std::optional<Qt::CursorShape> during;
  Window w([&during] {
    if (const QCursor* cursor = QGuiApplication::overrideCursor()) during = cursor->shape();
    return std::string("x\r\n");
  });
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

  QTest::mouseClick(w.command1, Qt::LeftButton);
  QVERIFY2(during.has_value(), "an override cursor is set while the report is made");
  QCOMPARE(*during, Qt::WaitCursor);
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  QCOMPARE(w.text1->toPlainText(), QStringLiteral("x\n"));
}

// The first check succeeds and leaves its text in the box; the second throws. Afterwards the
// pointer must be free again, and the box must not have been cleared before the new report was
// ready.
void Form1Test::cursorRestoredWhenTheReportFails() {
  bool fail = false;
  Window w([&fail]() -> std::string {
    if (fail) throw std::runtime_error("no report");
    return "first\r\n";
  });
  w.command1->click();
  fail = true;

  // Straight into the handler: an exception must not pass through Qt Widgets' own frames, which
  // are built without exception support.
  QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                           QMetaObject::invokeMethod(&w.form, "Command1_Click", Qt::DirectConnection));
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  QCOMPARE(w.text1->toPlainText(), QStringLiteral("first\n"));  // the last report stays
}

// From the keyboard, as a person would: Tab from Text1 to the button, then the key.
void Form1Test::keyOnTheFocusedButtonRunsTheCheck_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  // Qt has two keys called Enter: Key_Return on the main block and Key_Enter on the keypad. A
  // QPushButton takes Space by itself, but Enter only as a default or auto-default button, so all
  // three need a row.
  QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
  QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
  QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
}

void Form1Test::keyOnTheFocusedButtonRunsTheCheck() {
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  Window w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowActive(&w.form));
  // Sent to whatever has the focus and not to Text1 by name, so the keys take the path a person's
  // would. The word must be gone once the report is shown.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("besedilo"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), w.command1);

  QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  QCOMPARE(w.text1->toPlainText(), expected_);
  // The focus stays on the button, so the key can be pressed again at once.
  QCOMPARE(QApplication::focusWidget(), w.command1);
}

// The button answers Enter when it has the focus, but must not do so as the window's default
// button while someone types. The counting report function shows that no check was started.
void Form1Test::enterInText1BreaksTheLine() {
  int checks = 0;
  Window w([&checks] {
    ++checks;
    return std::string("x\r\n");
  });
  w.form.show();
  QVERIFY(QTest::qWaitForWindowActive(&w.form));
  QCOMPARE(QApplication::focusWidget(), w.text1);
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClicks(w.text1, QStringLiteral("vrstica"));
    QTest::keyClick(w.text1, key);
  }
  // Two words, each followed by a break, leave the cursor in a third, empty paragraph.
  QCOMPARE(Blocks(*w.text1), (QStringList{"vrstica", "vrstica", ""}));
  QCOMPARE(checks, 0);
}

// What a screen reader reads, through Qt's accessibility interface of each control.
void Form1Test::accessibleNamesAndDescriptions_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QAccessible::Role>("role");
  QTest::addColumn<QString>("accessibleName");
  QTest::addColumn<QString>("accessibleDescription");
  QTest::newRow("Text1") << "Text1" << QAccessible::EditableText << Utf8("Poročilo o različicah komponent")
                         << Utf8(
                                "Za vsako komponento ime datoteke, priporočena različica in različica, "
                                "najdena v sistemski mapi.");
  QTest::newRow("Command1") << "Command1" << QAccessible::Button << Utf8("Sproži kontrolo")
                            << Utf8("Prebere različice komponent v sistemski mapi in jih izpiše v poročilo.");
}

// Starts from the form's own accessible interface and looks for the control by object name among
// its children, so a control hidden from that tree fails even if its own properties are right.
void Form1Test::accessibleNamesAndDescriptions() {
  QFETCH(QString, name);
  QFETCH(QAccessible::Role, role);
  QFETCH(QString, accessibleName);
  QFETCH(QString, accessibleDescription);
  Window w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  QAccessibleInterface* form = QAccessible::queryAccessibleInterface(&w.form);
  QVERIFY(form);
  QCOMPARE(form->text(QAccessible::Name), Utf8("Preverjanje ustreznosti gonilnikov na sistemu"));

  // Found as assistive technology finds it: among the window's children.
  QAccessibleInterface* control = nullptr;
  for (int i = 0; i < form->childCount(); ++i) {
    QAccessibleInterface* child = form->child(i);
    // An accessible child may be null or have no QObject behind it; both are passed over before
    // the name is read.
    if (child != nullptr && child->object() != nullptr && child->object()->objectName() == name) control = child;
  }
  QVERIFY2(control, "the control is among the window's accessible children");
  QCOMPARE(control->role(), role);
  QCOMPARE(control->text(QAccessible::Name), accessibleName);
  QCOMPARE(control->text(QAccessible::Description), accessibleDescription);
  QVERIFY(!control->state().invisible);
  // A control that cannot take the focus is out of reach for someone who uses the keyboard with a
  // screen reader.
  QVERIFY(control->state().focusable);
}

// A prefix that does not exist: the window shows the report as it does for any prefix without
// the components, every found version empty.
void Form1Test::reportOfAMissingPrefix() {
  const QByteArray prefix = qgetenv("WINEPREFIX");
  // QCOMPARE and QVERIFY return early on failure. The guard puts the old prefix back on that way
  // out too; otherwise the tests that follow would compare a report of the missing prefix with
  // expected_.
  const auto restore = qScopeGuard([&prefix] { qputenv("WINEPREFIX", prefix); });
  qputenv("WINEPREFIX", prefix_.filePath(QStringLiteral("missing")).toLocal8Bit());

  Window w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  QTest::mouseClick(w.command1, Qt::LeftButton);
  const QStringList blocks = Blocks(*w.text1);
  QCOMPARE(blocks.size(), 50);
  QCOMPARE(blocks.first(), Utf8("Ime                 Priporočeno    Trenutno"));
  QCOMPARE(blocks[1], QStringLiteral("ASYCFILT.DLL        24045121       "));
  // 20 columns of name and 15 of recommended version, with nothing after them: a length of 35
  // means the found version is empty.
  for (int i = 1; i <= 48; ++i) QCOMPARE(blocks[i].size(), 35);
  QCOMPARE(blocks.last(), QString());
}

// The caption, a dash and the prefix; a long prefix keeps its beginning and its end.
void Form1Test::titleNamesThePrefix_data() {
  QTest::addColumn<QString>("prefix");
  QTest::addColumn<QString>("title");
  const QString caption = Utf8("Preverjanje ustreznosti gonilnikov na sistemu");
  const QString dash = Utf8(" — ");
  QTest::newRow("none") << QString() << caption;
  QTest::newRow("short") << "~/.wine" << caption + dash + "~/.wine";
  // The folders take 39 units and the 21 letters make it 60, the longest prefix shown whole. The
  // comparison below fails if the limit changes, before any row can mislead.
  const QString sixty = "/home/ana/.local/share/bottles/bottles/" + QString(21, 'x');
  QCOMPARE(sixty.size(), Form1::PrefixShownAtMost);
  QTest::newRow("at most") << sixty << caption + dash + sixty;
  QTest::newRow("long") << "/home/ana/.local/share/Steam/steamapps/compatdata/1234567/pfx-of-a-game-with-a-long-name"
                        << caption + dash + Utf8("/home/ana/.local/sh…a/1234567/pfx-of-a-game-with-a-long-name");
  // Never half of a character: "𝄞" is two UTF-16 units.
  QTest::newRow("long, at a pair") << QString(18, 'a') + Utf8("𝄞") + QString(60, 'b')
                                   << caption + dash + QString(18, 'a') + Utf8("…") + QString(40, 'b');
  // A line feed in the prefix is written out as \x0a, as the notice does it, so that the title
  // stays on one line.
  QTest::newRow("control character") << "/tmp/two\nlines" << caption + dash + "/tmp/two\\x0alines";
}

// The rows set the prefix on a new form each time, so no title is built on an earlier one; an
// empty prefix leaves the caption alone, without a dash.
void Form1Test::titleNamesThePrefix() {
  QFETCH(QString, prefix);
  QFETCH(QString, title);
  Window w;
  w.form.setCheckedPrefix(prefix.toStdString());
  QCOMPARE(w.form.windowTitle(), title);
}

// The notice is a line of its own above the report, which keeps its form; none, none shown.
void Form1Test::noticeAboveTheReport() {
  const QString notice = Utf8("Predpona Wine /x ne obstaja, zato je stolpec »Trenutno« prazen.");
  std::string said = notice.toStdString();
  Window w;
  // The function holds said by reference, so changing the string between clicks changes the next
  // answer. said is declared before the window and outlives it.
  w.form.setNotice([&said] { return said; });
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  QTest::mouseClick(w.command1, Qt::LeftButton);
  // One line feed parts the notice from the report, which itself must be unchanged to the last
  // character.
  QCOMPARE(w.text1->toPlainText(), notice + '\n' + expected_);
  QCOMPARE(Blocks(*w.text1).first(), notice);

  // Asked at each check: a prefix made meanwhile is a prefix like any other.
  said.clear();
  // An empty answer means no notice: the report then starts on the first line, with no blank line
  // left above it.
  QTest::mouseClick(w.command1, Qt::LeftButton);
  QCOMPARE(w.text1->toPlainText(), expected_);
}

// Makes a full QApplication, which widgets need.
QTEST_MAIN(Form1Test)
#include "Form1Test.moc"
