// The program's window: the report box Text1 and the button Command1 that fills it.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "version/Module1.h"

class QContextMenuEvent;
class QKeyEvent;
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

  // Another prefix to check, as the window's context menu offers it.
  struct PrefixChoice {
    QString label;     // what the menu shows: who made it and where it is, printable
    std::string path;  // the prefix itself, as bytes
  };
  using PrefixList = std::function<std::vector<PrefixChoice>()>;
  using PrefixChooser = std::function<void(const std::string& path)>;

  // The context menu of the window (a right click outside the text box, which keeps its own;
  // the menu key or Shift+F10 anywhere) lists the prefixes that list gives when it opens;
  // choosing one hands its path to choose, and then checks as a click on the button does.
  void offerPrefixes(PrefixList list, PrefixChooser choose);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private slots:
  void Command1_Click();

 private:
  void openPrefixMenu(const QPoint& globalPosition);

  ReportSource report_;
  NoticeSource notice_;
  PrefixList prefixes_;
  PrefixChooser choosePrefix_;
  QPlainTextEdit* Text1;
  QPushButton* Command1;
};
