// The program's window: the report box Text1 and the button Command1 that fills it.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "version/Module1.h"

class QPlainTextEdit;
class QPushButton;

class Form1 : public QWidget {
  Q_OBJECT

 public:
  // A test may hand in another report source, to watch what the window does around the call.
  using ReportSource = std::function<std::string()>;

  explicit Form1(ReportSource report = Module1::BuildReport, QWidget* parent = nullptr);

 private slots:
  void Command1_Click();

 private:
  ReportSource report_;
  QPlainTextEdit* Text1;
  QPushButton* Command1;
};
