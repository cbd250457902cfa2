#include "window/qt/NoDisplayExit.h"

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/Printable.h"

namespace {

struct HeldMessage {
  QtMsgType type;
  std::string file;
  int line;
  std::string function;
  std::string category;
  QString text;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::string(name) + " is not set";
  return std::string(name) + " is \"" + Text::Printable(value) + "\"";
}

[[noreturn]] void ExitWithoutDisplay() {
  std::string line = "drvcheck: no display to open the window on (" + Setting("DISPLAY") + ", " +
                     Setting("WAYLAND_DISPLAY");
  if (std::getenv("QT_QPA_PLATFORM") != nullptr) line += ", " + Setting("QT_QPA_PLATFORM");
  line += "); drvcheck --print writes the report without a window\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  // Not exit(): the half-made application object must not be torn down.
  std::_Exit(1);
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) ExitWithoutDisplay();
  heldMessages.push_back({type, context.file != nullptr ? context.file : "", context.line,
                          context.function != nullptr ? context.function : "",
                          context.category != nullptr ? context.category : "", text});
}

}  // namespace

NoDisplayExit::NoDisplayExit() { previousHandler = qInstallMessageHandler(Hold); }

NoDisplayExit::~NoDisplayExit() {
  qInstallMessageHandler(previousHandler);
  for (const HeldMessage& message : heldMessages) {
    const QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                                     message.category.c_str());
    qt_message_output(message.type, context, message.text);
  }
  heldMessages.clear();
}
