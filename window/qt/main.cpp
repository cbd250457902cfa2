#include <QApplication>

#include "window/qt/Form1.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("drvcheck"));
  Form1 form;
  form.show();
  return QApplication::exec();
}
