#include "window/win32/Form1.h"

#include <commctrl.h>

#include <optional>
#include <string>
#include <utility>

#include "version/Module1.h"
#include "winapi/Win32Api.h"
#include "window/Form1Design.h"
#include "window/win32/Dpi.h"
#include "window/win32/Resource.h"
#include "window/win32/ScopeGuard.h"
#include "window/win32/Twips.h"

namespace {

// A fixed frame: caption, system menu and minimise, but no sizing border or maximise, since the
// controls never move.
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD ExStyle = 0;

// No ES_AUTOHSCROLL: long lines wrap, as there is no horizontal scroll bar.
constexpr DWORD Text1Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL |
                             ES_WANTRETURN;
constexpr DWORD Text1ExStyle = WS_EX_CLIENTEDGE;
constexpr DWORD Command1Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// Without WS_VISIBLE: the label names Text1 and is never seen.
constexpr DWORD Text1LabelStyle = WS_CHILD | SS_LEFT | SS_NOPREFIX;

HMENU ControlId(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

HICON LoadForm1Icon(HINSTANCE instance, int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_FORM1), IMAGE_ICON, GetSystemMetrics(widthMetric),
                                       GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
}

bool RegisterForm1Class(HINSTANCE instance, WNDPROC windowProc) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadForm1Icon(instance, SM_CXICON, SM_CYICON);
  windowClass.hIconSm = LoadForm1Icon(instance, SM_CXSMICON, SM_CYSMICON);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = Form1::ClassName;
  if (windowClass.hIcon == nullptr || windowClass.hIconSm == nullptr || windowClass.hCursor == nullptr) {
    return false;
  }
  // A second window in the same process (the tests make several) finds the class in place.
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::optional<LOGFONTW> Text1Font(UINT dpi) {
  const std::wstring face = Win32::Widen(Form1Design::FontFace);
  if (face.empty() || face.size() >= LF_FACESIZE) return std::nullopt;
  LOGFONTW font{};
  font.lfHeight = Twips::FontHeight(Form1Design::FontPoints, dpi);
  font.lfWeight = Form1Design::FontWeight;
  font.lfCharSet = static_cast<BYTE>(Form1Design::FontCharset);
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  face.copy(font.lfFaceName, face.size());
  return font;
}

// The system's message font, given at the system DPI, scaled to dpi.
std::optional<LOGFONTW> Command1Font(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return std::nullopt;
  LOGFONTW font = metrics.lfMessageFont;
  font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(Dpi::System()));
  return font;
}

}  // namespace

Form1::~Form1() {
  if (window_ != nullptr) DestroyWindow(window_);
}

bool Form1::TakeDialogMessage(MSG& message) { return window_ != nullptr && IsDialogMessageW(window_, &message); }

bool Form1::Create(HINSTANCE instance) {
  if (window_ != nullptr) return false;
  // The manifest asks for version 6 of the common controls; this makes the EDIT and BUTTON
  // classes theirs, with the visual styles.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES;
  if (!InitCommonControlsEx(&controls)) return false;
  if (!RegisterForm1Class(instance, &WindowProc)) return false;

  const std::wstring caption = Win32::Widen(Form1Design::Caption);
  // The size follows in WM_CREATE, once the window's DPI is known.
  return CreateWindowExW(ExStyle, ClassName, caption.c_str(), Style, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr,
                         nullptr, instance, this) != nullptr;
}

LRESULT CALLBACK Form1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form1*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetLastError(0);
    if (SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form)) == 0 && GetLastError() != 0) {
      return FALSE;
    }
    form->window_ = window;
  }
  auto* form = reinterpret_cast<Form1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  try {
    return form->HandleMessage(message, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the system's frames. What can throw is running out of memory,
    // which fails the creation or leaves the window as it was before the message.
    return message == WM_CREATE ? -1 : 0;
  }
}

LRESULT Form1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return OnCreate(reinterpret_cast<const CREATESTRUCTW*>(lParam)->hInstance) ? 0 : -1;
    case WM_COMMAND:
      if (LOWORD(wParam) == Command1Id && HIWORD(wParam) == BN_CLICKED) {
        Command1_Click();
        return 0;
      }
      break;
    case DM_GETDEFID:
      // IsDialogMessageW asks for the default button when Enter is pressed on a control that does
      // not take Enter itself (Text1 does: it breaks the line). The focused button is the one
      // Enter presses, as on a dialog box; IsDialogMessageW then sends its BN_CLICKED.
      if (GetFocus() == Command1 && Command1 != nullptr) return MAKELRESULT(Command1Id, DC_HASDEFID);
      return 0;
    case WM_DPICHANGED: OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_ACTIVATE:
      // Remember the focused control, so that it gets the focus back on return (WM_SETFOCUS).
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focused = GetFocus();
        if (focused != nullptr && IsChild(window_, focused)) focus_ = focused;
      }
      break;
    case WM_NEXTDLGCTL: {
      // IsDialogMessageW asks for Tab and Shift+Tab this way, and only a dialog box's own window
      // procedure would answer: wParam is the control when lParam says so, else the direction.
      const HWND next = LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                            : GetNextDlgTabItem(window_, GetFocus(), wParam != 0);
      if (next != nullptr) SetFocus(next);
      return 0;
    }
    case WM_SETFOCUS:
      if (focus_ != nullptr) SetFocus(focus_);
      return 0;
    case WM_DESTROY:
      DeleteFonts();
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY: {
      // The last message: from here on the window no longer reaches this object.
      const HWND window = window_;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_ = Text1Label = Text1 = Command1 = focus_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

bool Form1::OnCreate(HINSTANCE instance) {
  // Made in tab order, Text1's label first, then Text1; their places come from Layout.
  const std::wstring label = Win32::Widen(Form1Design::Text1AccessibleName);
  Text1Label = CreateWindowExW(0, L"STATIC", label.c_str(), Text1LabelStyle, 0, 0, 0, 0, window_,
                               ControlId(Text1LabelId), instance, nullptr);
  if (Text1Label == nullptr) return false;
  Text1 = CreateWindowExW(Text1ExStyle, L"EDIT", L"", Text1Style, 0, 0, 0, 0, window_, ControlId(Text1Id), instance,
                          nullptr);
  if (Text1 == nullptr) return false;
  const std::wstring buttonText = Win32::Widen(Form1Design::ButtonText);
  Command1 = CreateWindowExW(0, L"BUTTON", buttonText.c_str(), Command1Style, 0, 0, 0, 0, window_,
                             ControlId(Command1Id), instance, nullptr);
  if (Command1 == nullptr) return false;
  focus_ = Text1;
  return ApplyDpi(Dpi::ForWindow(window_), std::nullopt);
}

void Form1::OnDpiChanged(UINT dpi, const RECT& suggested) {
  // The system's rectangle is the old one scaled; only its corner is taken, so that the client
  // area keeps its size in twips exactly. If the new fonts cannot be made, the window stays as is.
  ApplyDpi(dpi, POINT{suggested.left, suggested.top});
}

void Form1::Command1_Click() {
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  const HCURSOR previous = wait != nullptr ? SetCursor(wait) : GetCursor();
  const ScopeGuard restoreCursor([previous] { SetCursor(previous); });

  const std::wstring report = Win32::Widen(Module1::BuildReport());
  // If the control cannot take the text it keeps the old one; there is nothing else to do.
  SetWindowTextW(Text1, report.c_str());
}

bool Form1::ApplyDpi(UINT dpi, std::optional<POINT> topLeft) {
  const std::optional<LOGFONTW> text1Font = Text1Font(dpi);
  const std::optional<LOGFONTW> command1Font = Command1Font(dpi);
  if (!text1Font || !command1Font) return false;
  const HFONT newText1Font = CreateFontIndirectW(&*text1Font);
  if (newText1Font == nullptr) return false;
  const HFONT newCommand1Font = CreateFontIndirectW(&*command1Font);
  if (newCommand1Font == nullptr) {
    DeleteObject(newText1Font);
    return false;
  }

  SendMessageW(Text1, WM_SETFONT, reinterpret_cast<WPARAM>(newText1Font), TRUE);
  SendMessageW(Command1, WM_SETFONT, reinterpret_cast<WPARAM>(newCommand1Font), TRUE);
  DeleteFonts();
  text1Font_ = newText1Font;
  command1Font_ = newCommand1Font;
  dpi_ = dpi;
  return Layout(topLeft);
}

bool Form1::Layout(std::optional<POINT> topLeft) {
  RECT frame{0, 0, Twips::ToPixels(Form1Design::ClientWidth, dpi_), Twips::ToPixels(Form1Design::ClientHeight, dpi_)};
  if (!Dpi::AdjustWindowRect(frame, Style, ExStyle, dpi_)) return false;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (!topLeft) flags |= SWP_NOMOVE;
  const POINT corner = topLeft.value_or(POINT{0, 0});
  if (!SetWindowPos(window_, nullptr, corner.x, corner.y, frame.right - frame.left, frame.bottom - frame.top, flags)) {
    return false;
  }

  for (const auto& [control, twips] :
       {std::pair{Text1, Form1Design::Text1Rect}, std::pair{Command1, Form1Design::Command1Rect}}) {
    const RECT pixels = Twips::ToPixels(twips, dpi_);
    if (!MoveWindow(control, pixels.left, pixels.top, pixels.right - pixels.left, pixels.bottom - pixels.top, TRUE)) {
      return false;
    }
  }
  return true;
}

void Form1::DeleteFonts() {
  for (HFONT* font : {&text1Font_, &command1Font_}) {
    if (*font != nullptr) DeleteObject(*font);
    *font = nullptr;
  }
}
