// The program's one window: the report in Text1, and Command1, which runs a check.
#pragma once

#include <windows.h>

#include <optional>

class Form1 {
 public:
  static constexpr int Text1Id = 100;
  static constexpr int Command1Id = 101;
  static constexpr int Text1LabelId = 102;
  static constexpr const wchar_t* ClassName = L"DrvcheckForm1";

  Form1() = default;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;
  // Destroys the window if it is still open.
  ~Form1();

  // Creates the window, hidden, with its controls laid out at the DPI in force; false on failure.
  [[nodiscard]] bool Create(HINSTANCE instance);

  // The window, or nullptr before Create and once it has been destroyed.
  [[nodiscard]] HWND Window() const { return window_; }

  // For the message loop: gives the window its dialog keys (Tab and Shift+Tab between the
  // controls, Enter and Space on the button). True when message was one of them and has been
  // handled; else it is the loop's to dispatch.
  [[nodiscard]] bool TakeDialogMessage(MSG& message);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  bool OnCreate(HINSTANCE instance);
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  void Command1_Click();

  // Fonts for dpi, and the window and its controls placed for it. False when the fonts cannot
  // be made (nothing changes then) or the system refuses the places.
  bool ApplyDpi(UINT dpi, std::optional<POINT> topLeft);
  // The window sized for its client area at dpi_ (and moved to topLeft when given) and the
  // controls in their places; false when the system refuses.
  bool Layout(std::optional<POINT> topLeft);
  void DeleteFonts();

  HWND window_ = nullptr;
  // Text1's name for assistive technology: a label that is never shown, just before Text1 in
  // the tab order, where the system's accessible object of an edit control takes its name from.
  HWND Text1Label = nullptr;
  HWND Text1 = nullptr;
  HWND Command1 = nullptr;
  // The control to give the focus back to when the window is activated again.
  HWND focus_ = nullptr;
  HFONT text1Font_ = nullptr;
  HFONT command1Font_ = nullptr;
  UINT dpi_ = 0;
};
