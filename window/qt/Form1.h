// The program's window: the report box Text1 and the button Command1 that fills it.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <utility>

#include "version/Module1.h"

class QPlainTextEdit;
class QPushButton;

class Form1 : public QWidget {
  Q_OBJECT

 public:
  // A test may hand in another report source, to watch what the window does around the call.
  using ReportSource = std::function<std::string()>;

  // A line for above the report, empty when there is nothing to say; asked at each check.
  using NoticeSource = std::function<std::string()>;

  explicit Form1(ReportSource report = Module1::BuildReport, QWidget* parent = nullptr);

  // The title becomes the caption, " — " and the prefix (UTF-8), shortened in the middle when
  // it is long; the caption alone when prefix is empty.
  void setCheckedPrefix(const std::string& prefix);
  void setNotice(NoticeSource notice) { notice_ = std::move(notice); }

  // What setCheckedPrefix shows of a prefix at most, in characters.
  static constexpr int PrefixShownAtMost = 60;

 private slots:
  void Command1_Click();

 private:
  ReportSource report_;
  NoticeSource notice_;
  QPlainTextEdit* Text1;
  QPushButton* Command1;
};
