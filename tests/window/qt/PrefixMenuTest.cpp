// The window's context menu of other prefixes: what it lists, that it never opens a dialog, and
// that choosing a prefix checks it the way the button does.
#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "window/qt/Form1.h"

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Opens the form's context menu as a right click on the window outside the box would.
QMenu* OpenMenu(Form1& form) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), form.mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(&form, &event);
  return form.findChild<QMenu*>(QStringLiteral("PrefixMenu"));
}

QStringList Texts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) texts << action->text();
  return texts;
}

}  // namespace

class PrefixMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void listsThePrefixesUnderATitle();
  void choosingAPrefixChecksIt();
  void noPrefixFound();
  void listedAfreshEachTime();
  void noMenuUntilPrefixesAreOffered();
  void menuKeys_data();
  void menuKeys();
};

void PrefixMenuTest::listsThePrefixesUnderATitle() {
  Form1 form([] { return std::string("report"); });
  form.offerPrefixes(
      [] {
        return std::vector<Form1::PrefixChoice>{{Utf8("Bottles: /home/ana/b"), "/home/ana/b"},
                                                {Utf8("Steam: /s/pfx"), "/s/pfx"}};
      },
      [](const std::string&) {});
  form.show();
  QMenu* menu = OpenMenu(form);
  QVERIFY(menu);
  QCOMPARE(Texts(*menu),
           (QStringList{Utf8("Sproži kontrolo v predponi Wine"), Utf8("Bottles: /home/ana/b"), Utf8("Steam: /s/pfx")}));
  QVERIFY(menu->actions().at(0)->isSeparator());
  QVERIFY(menu->isVisible());
  QVERIFY(!menu->isModal());
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  menu->close();
}

void PrefixMenuTest::choosingAPrefixChecksIt() {
  std::vector<std::string> events;
  std::optional<Qt::CursorShape> cursorDuringTheReport;
  Form1 form([&] {
    events.push_back("report");
    if (const QCursor* cursor = QGuiApplication::overrideCursor()) cursorDuringTheReport = cursor->shape();
    return std::string("A\r\nB\r\n");
  });
  form.offerPrefixes(
      [] {
        return std::vector<Form1::PrefixChoice>{{Utf8("wine: /p"), "/p\n\xff"}};
      },
      [&](const std::string& path) { events.push_back("choose " + path); });
  auto* box = form.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
  QVERIFY(box);
  box->setPlainText(QStringLiteral("typed"));
  form.show();
  QMenu* menu = OpenMenu(form);
  QVERIFY(menu);
  QCOMPARE(events, std::vector<std::string>{});  // opening it checks nothing
  menu->actions().at(1)->trigger();
  QCOMPARE(events, (std::vector<std::string>{"choose /p\n\xff", "report"}));
  QCOMPARE(box->toPlainText(), QStringLiteral("A\nB\n"));
  QCOMPARE(cursorDuringTheReport, std::optional<Qt::CursorShape>(Qt::WaitCursor));
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  menu->close();
}

void PrefixMenuTest::noPrefixFound() {
  Form1 form([] { return std::string(); });
  form.offerPrefixes([] { return std::vector<Form1::PrefixChoice>{}; }, [](const std::string&) {});
  form.show();
  QMenu* menu = OpenMenu(form);
  QVERIFY(menu);
  QCOMPARE(Texts(*menu),
           (QStringList{Utf8("Sproži kontrolo v predponi Wine"), Utf8("Ni najdene nobene predpone Wine")}));
  QVERIFY(!menu->actions().at(1)->isEnabled());
  menu->close();
}

void PrefixMenuTest::listedAfreshEachTime() {
  int listed = 0;
  Form1 form([] { return std::string(); });
  form.offerPrefixes(
      [&] {
        ++listed;
        return std::vector<Form1::PrefixChoice>(static_cast<std::size_t>(listed), {Utf8("wine: /p"), "/p"});
      },
      [](const std::string&) {});
  form.show();
  QMenu* first = OpenMenu(form);
  QVERIFY(first);
  QCOMPARE(first->actions().size(), 2);
  first->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QMenu* second = OpenMenu(form);
  QVERIFY(second);
  QCOMPARE(second->actions().size(), 3);
  second->close();
}

void PrefixMenuTest::noMenuUntilPrefixesAreOffered() {
  Form1 form([] { return std::string(); });
  form.show();
  QVERIFY(OpenMenu(form) == nullptr);
}

void PrefixMenuTest::menuKeys_data() {
  QTest::addColumn<QString>("focused");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("menu key on the button") << "Command1" << int(Qt::Key_Menu) << int(Qt::NoModifier);
  QTest::newRow("shift+F10 on the button") << "Command1" << int(Qt::Key_F10) << int(Qt::ShiftModifier);
  QTest::newRow("menu key in the box") << "Text1" << int(Qt::Key_Menu) << int(Qt::NoModifier);
}

void PrefixMenuTest::menuKeys() {
  QFETCH(QString, focused);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  Form1 form([] { return std::string(); });
  form.offerPrefixes(
      [] {
        return std::vector<Form1::PrefixChoice>{{Utf8("wine: /p"), "/p"}};
      },
      [](const std::string&) {});
  form.show();
  auto* control = form.findChild<QWidget*>(focused);
  QVERIFY(control);
  QTest::keyClick(control, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
  QMenu* menu = form.findChild<QMenu*>(QStringLiteral("PrefixMenu"));
  QVERIFY(menu);
  QVERIFY(menu->isVisible());
  menu->close();
  // F10 alone is no menu key.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTest::keyClick(control, Qt::Key_F10);
  QVERIFY(form.findChild<QMenu*>(QStringLiteral("PrefixMenu")) == nullptr);
}

QTEST_MAIN(PrefixMenuTest)
#include "PrefixMenuTest.moc"
