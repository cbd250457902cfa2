// The wait cursor as the X server shows it. A cursor change that stays in the program's output
// buffer until the check is over is never seen, so a connection of the test's own watches the
// shown cursor while the report is being made, with the program's thread held in that call.
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <optional>
#include <string>

#include "tests/window/qt/ServerCursor.h"
#include "window/qt/Form1.h"

class Form1X11Test : public QObject {
  Q_OBJECT

 private slots:
  void waitCursorReachesTheServerBeforeTheWork();
};

void Form1X11Test::waitCursorReachesTheServerBeforeTheWork() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const ServerCursor::Connection observer = ServerCursor::Open();
  QVERIFY2(observer, "a second connection to the X server, with XFixes");

  std::optional<unsigned long> normal;
  std::optional<unsigned long> during;
  Form1 form([&] {
    if (normal) during = ServerCursor::AwaitOtherThan(observer.get(), *normal, std::chrono::seconds(10));
    return std::string("x\r\n");
  });
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* command1 = form.findChild<QPushButton*>(QStringLiteral("Command1"));
  QVERIFY(command1);

  // The pointer over the button, where the window's normal cursor shows.
  const QPoint centre = command1->geometry().center();
  ServerCursor::MovePointer(observer.get(), form.winId(), centre.x(), centre.y());
  normal = ServerCursor::Shown(observer.get());
  QVERIFY(normal);

  command1->click();
  QVERIFY2(during, "the server showed another cursor while the report was made");
  QVERIFY2(QTest::qWaitFor([&] { return ServerCursor::Shown(observer.get()) == normal; }),
           "the normal cursor is back after the check");
}

QTEST_MAIN(Form1X11Test)
#include "Form1X11Test.moc"
