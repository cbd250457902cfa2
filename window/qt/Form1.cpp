#include "window/qt/Form1.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QScopeGuard>
#include <QString>
#include <utility>

#include "text/Printable.h"
#include "window/Form1Design.h"

namespace {

// The design is in twips; Qt works in device-independent pixels and scales them for the screen.
constexpr int Pixels(int twips) { return (twips + Form1Design::TwipsPerPixel / 2) / Form1Design::TwipsPerPixel; }

constexpr QRect Pixels(const Form1Design::Rect& rect) {
  return {Pixels(rect.left), Pixels(rect.top), Pixels(rect.width), Pixels(rect.height)};
}

// The context menu's words, in the button's terms: it starts the check, in another prefix.
constexpr const char* PrefixMenuTitle = "Sproži kontrolo v predponi Wine";
constexpr const char* NoPrefixFound = "Ni najdene nobene predpone Wine";

QFont ReportFont() {
  QFont font(QString::fromUtf8(Form1Design::FontFace));
  font.setPointSizeF(Form1Design::FontPoints);
  font.setWeight(static_cast<QFont::Weight>(Form1Design::FontWeight));
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  // Without Courier New (or a font with its metrics) the columns only line up if whatever
  // stands in for it is fixed-pitch too.
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

// The beginning and the end of a long path, which name its place and the prefix itself, with
// "…" for the middle; never half of a character outside the Basic Multilingual Plane.
QString ShortenedInTheMiddle(const QString& text, int atMost) {
  if (text.size() <= atMost) return text;
  qsizetype head = (atMost - 1) / 3;
  qsizetype tail = atMost - 1 - head;
  if (text.at(head).isLowSurrogate()) --head;
  if (text.at(text.size() - tail).isLowSurrogate()) --tail;
  return text.left(head) + QChar(0x2026) + text.right(tail);
}

}  // namespace

Form1::Form1(ReportSource report, QWidget* parent)
    : QWidget(parent),
      report_(std::move(report)),
      Text1(new QPlainTextEdit(this)),
      Command1(new QPushButton(QString::fromUtf8(Form1Design::ButtonText), this)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(Form1Design::Caption));
  QIcon icon;
  icon.addFile(QStringLiteral(":/icon/drvcheck-16.png"));
  icon.addFile(QStringLiteral(":/icon/drvcheck-32.png"));
  setWindowIcon(icon);
  // The controls have fixed places, so the window has a fixed size and cannot be maximised.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(Pixels(Form1Design::ClientWidth), Pixels(Form1Design::ClientHeight));

  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setGeometry(Pixels(Form1Design::Text1Rect));
  Text1->setFont(ReportFont());
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Tab moves on to the button instead of typing a tab into the report.
  Text1->setTabChangesFocus(true);
  Text1->setAccessibleName(QString::fromUtf8(Form1Design::Text1AccessibleName));
  Text1->setAccessibleDescription(QString::fromUtf8(Form1Design::Text1AccessibleDescription));

  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(Pixels(Form1Design::Command1Rect));
  // Enter on the focused button presses it, as on a Windows form; outside a dialog only an
  // auto-default button takes Enter.
  Command1->setAutoDefault(true);
  Command1->setAccessibleName(QString::fromUtf8(Form1Design::Command1AccessibleName));
  Command1->setAccessibleDescription(QString::fromUtf8(Form1Design::Command1AccessibleDescription));

  setTabOrder(Text1, Command1);
  Text1->setFocus();

  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
}

void Form1::setCheckedPrefix(const std::string& prefix) {
  QString title = QString::fromUtf8(Form1Design::Caption);
  if (!prefix.empty()) {
    // A title is one line, and shows a name as the program's messages do.
    const QString shown = QString::fromStdString(Text::Printable(prefix));
    title += QStringLiteral(" \u2014 ") + ShortenedInTheMiddle(shown, PrefixShownAtMost);
  }
  setWindowTitle(title);
}

void Form1::Command1_Click() {
  // Qt's X11 platform sends the cursor change to the server at once, so the wait cursor shows
  // while the report holds the thread.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });

  // The text box takes each CR LF of the report as one line break. A notice goes on a line of
  // its own above the report, which keeps its form.
  std::string text = report_();
  if (notice_) {
    if (const std::string notice = notice_(); !notice.empty()) text = notice + "\r\n" + text;
  }
  Text1->setPlainText(QString::fromStdString(text));
}

void Form1::offerPrefixes(PrefixList list, PrefixChooser choose) {
  prefixes_ = std::move(list);
  choosePrefix_ = std::move(choose);
}

void Form1::contextMenuEvent(QContextMenuEvent* event) {
  if (!prefixes_) {
    QWidget::contextMenuEvent(event);
    return;
  }
  openPrefixMenu(event->globalPos());
  event->accept();
}

void Form1::keyPressEvent(QKeyEvent* event) {
  // The keys that open a context menu reach the window when the focused control leaves them.
  const bool menuKey = event->key() == Qt::Key_Menu ||
                       (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
  if (!prefixes_ || !menuKey) {
    QWidget::keyPressEvent(event);
    return;
  }
  openPrefixMenu(Command1->mapToGlobal(Command1->rect().center()));
  event->accept();
}

void Form1::openPrefixMenu(const QPoint& globalPosition) {
  // A popup, never a dialog: the window goes on as before when it is dismissed.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("PrefixMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addSection(QString::fromUtf8(PrefixMenuTitle));
  const std::vector<PrefixChoice> choices = prefixes_();
  for (const PrefixChoice& choice : choices) {
    connect(menu->addAction(choice.label), &QAction::triggered, this, [this, path = choice.path] {
      choosePrefix_(path);
      Command1_Click();
    });
  }
  if (choices.empty()) menu->addAction(QString::fromUtf8(NoPrefixFound))->setEnabled(false);
  menu->popup(globalPosition);
}
