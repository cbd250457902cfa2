#include "window/qt/LoadDetails.h"

#include <QFile>

#include "text/Printable.h"
#include "version/Components.h"
#include "version/Module1.h"
#include "window/qt/CheckedPrefix.h"
#include "wine/Details.h"
#include "wine/frontends/Frontends.h"

namespace LoadDetails {
namespace {

std::string Shown(const std::string& text) { return Text::Printable(text); }

std::string VersionShown(const std::string& version) { return version.empty() ? "no version" : "version " + version; }

std::string WhatIsOnDisk(const Wine::Explanation& e) {
  switch (e.diskMark) {
    case Wine::Mark::Builtin: return "Wine's own built-in copy";
    case Wine::Mark::Placeholder: return "Wine's placeholder";
    case Wine::Mark::None: break;
  }
  return e.diskIsImage ? "a native copy" : "not a 32-bit PE image";
}

std::string Why(const Wine::Explanation& e) {
  if (e.diskPath.empty()) return "there is no such file; Wine fills in no built-in for a missing one";
  if (!e.diskIsImage) return "Wine maps only a 32-bit PE image through the load order, so it reads the file itself";
  std::string why = "load order " + (e.decision.order.disabled() ? std::string("disabled") : e.decision.order.text());
  if (e.decision.source == Wine::OverrideSource::Default) {
    why += ", Wine's default: no override for " + e.windowsPath;
  } else {
    std::string source(Wine::SourceName(e.decision.source));
    if (e.decision.source == Wine::OverrideSource::AppDefaults) {
      source = "HKCU\\Software\\Wine\\AppDefaults\\" + e.app + "\\DllOverrides";
    }
    why += ", from " + e.decision.key + " in " + source;
  }
  if (e.loadedAtStart) {
    return "the program has had its own C run-time loaded since it started, and Wine answers from that module "
           "whatever the file of this spelling holds";
  }
  if (e.decision.order.startsWithBuiltin()) {
    why += e.builtinPath.empty() ? "; Wine has no built-in of that name" : "; Wine reads its built-in";
  } else {
    why += "; Wine reads the file on disk";
  }
  return why;
}

}  // namespace

void Configure(const QString& app, const std::optional<QString>& wineDirectory) {
  Wine::Settings settings;
  settings.app = QFile::encodeName(app).toStdString();
  if (wineDirectory) settings.wineDirectory = QFile::encodeName(*wineDirectory).toStdString();
  // What the front-end that made the prefix hands Wine when it starts a program there: its DLL
  // overrides, which count as the environment's, and its runner, the Wine that runs the prefix.
  if (const auto prefix = CheckedPrefix::Path()) {
    if (const auto launch = Wine::Frontends::LaunchSettingsFor(*prefix, Wine::Frontends::Home::FromEnvironment())) {
      settings.launchOverrides = launch->dllOverrides;
      settings.runnerRoots = launch->wineRoots;
    }
  }
  Wine::Configure(settings);
}

std::string Text() {
  std::string text = "\nWhat Wine reads for each component (" + Shown(Module1::SystemDir) + "):\n";
  const Wine::BuiltinDirectories& builtins = Wine::Builtins();
  text += "Wine's built-ins: " + (builtins.main.empty() ? std::string("none found") : Shown(builtins.main)) +
          (builtins.foundBy.empty() ? "" : " (" + Shown(builtins.foundBy) + ")");
  for (const std::string& extra : builtins.extra) text += ", then " + Shown(extra);
  text += "\n";
  for (const Module1::Component& component : Module1::Components) {
    const std::string name(component.fileName);
    const Wine::Explanation e = Wine::Explain(Module1::SystemDir, name);
    text += "\n" + name + "\n";
    if (e.diskPath.empty()) {
      text += "  on disk:    none\n  Wine reads: nothing (no version)\n";
    } else {
      std::string onDisk;
      {
        const Wine::ScopedOnDisk asItIs;
        onDisk = Module1::FileVersionText(e.diskPath);
      }
      text += "  on disk:    " + Shown(e.diskPath) + ", " + WhatIsOnDisk(e) + ", " + VersionShown(onDisk) + "\n";
      text += "  Wine reads: " + Shown(e.answeringPath) + (e.answeringPath == e.diskPath ? "" : " (Wine's built-in)") +
              ", " + VersionShown(Module1::FileVersionText(Module1::SystemDir + name)) + "\n";
    }
    text += "  why:        " + Shown(Why(e)) + "\n";
    text += "  native:     " + Shown(Wine::HowToLoadNative(e, name)) + "\n";
  }
  return text;
}

}  // namespace LoadDetails
