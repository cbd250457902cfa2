/*
 * Tests the main window against real Win32 state: its styles, layout, fonts, focus, accessibility,
 * DPI changes and closing. Each test gets a newly created, still hidden window from the fixture,
 * and shows it only where focus or visibility matters. The check is started either by a WM_COMMAND
 * sent directly, which is finished on return, or by real key input pumped through a message loop
 * until a condition holds. What then stands in the text box is compared, as UTF-8, with a report
 * built separately by the test.
 */
#include "window/win32/Form1.h"

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "version/Module1.h"
#include "winapi/Win32Api.h"

namespace {

// Looked up at run time because older versions of Windows have no GetDpiForWindow, and linking to
// it would keep the program from starting there. Gives 0 when it is absent, so a caller that
// divides by the result must check it first.
UINT DpiInForce(HWND window) {
  const auto getDpiForWindow =
      Win32::EntryPoint<UINT(WINAPI*)(HWND)>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
  return getDpiForWindow != nullptr ? getDpiForWindow(window) : 0;
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One character more than the length, since GetWindowTextW writes a terminating null; the resize
  // then cuts the string to the count really copied.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

std::string Utf8(const std::wstring& wide) {
  // WideCharToMultiByte treats a source length of 0 as an error, so empty text must not reach it.
  // The first call below only measures; because the length is passed explicitly, no terminating
  // null is counted or written.
  if (wide.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
  return text;
}

// A control's rectangle in the client area of its parent, in pixels.
RECT ChildRect(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  // A RECT has the layout of two POINTs, so both corners are mapped from screen to parent
  // coordinates in one call.
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Reports a missing font as a test failure but still returns, with a zeroed LOGFONTW, so the
// caller's own comparisons run too.
LOGFONTW ControlFont(HWND control) {
  LOGFONTW font{};
  const auto handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  EXPECT_NE(handle, nullptr);
  if (handle != nullptr) {
    EXPECT_EQ(GetObjectW(handle, sizeof font, &font), static_cast<int>(sizeof font));
  }
  return font;
}

SIZE IconSize(HICON icon) {
  ICONINFO info{};
  // A null icon gives 0 by 0, which matches no system icon size, so a missing icon fails the size
  // test.
  if (icon == nullptr || !GetIconInfo(icon, &info)) return SIZE{0, 0};
  BITMAP bitmap{};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  // GetIconInfo creates both bitmaps for the caller, who must delete them. A black and white icon
  // has no colour bitmap, hence the null checks.
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return SIZE{bitmap.bmWidth, bitmap.bmHeight};
}

struct Key {
  WORD code;
  bool extended = false;  // the keypad's Enter is Enter with the extended flag
};

// Places in twips as the window's design gives them.
struct ControlPlace {
  const char* name;
  int id;
  int left, top, width, height;
};
constexpr ControlPlace Places[] = {
    {"Text1", Form1::Text1Id, 60, 60, 6465, 5685},
    {"Command1", Form1::Command1Id, 1830, 5820, 2985, 465},
};

// Googletest builds a new fixture for each test, so text, focus and DPI left by one test do not
// reach the next.
class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the three
    // handles without checking them.
    ASSERT_TRUE(form_.Create(GetModuleHandleW(nullptr)));
    window_ = form_.Window();
    text1_ = GetDlgItem(window_, Form1::Text1Id);
    command1_ = GetDlgItem(window_, Form1::Command1Id);
    ASSERT_NE(text1_, nullptr);
    ASSERT_NE(command1_, nullptr);
  }

  // Sends the notification a pressed button would send to its parent. SendMessageW returns only
  // after the window has handled it, so the result can be checked at once, without a message loop.
  void Click() {
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(Form1::Command1Id, BN_CLICKED), reinterpret_cast<LPARAM>(command1_));
  }

  // Keys pressed and let go as a person types them: through the system's input, to the window
  // in front, and then through the program's own message loop. Waits until done() holds.
  template <typename Done>
  bool Type(std::initializer_list<Key> keys, Done done) {
    std::vector<INPUT> inputs;
    for (const Key& key : keys) {
      // Each key gives a press and then a release, in the order listed: A, Enter, B become six
      // inputs.
      for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key.code;
        input.ki.dwFlags = up | (key.extended ? KEYEVENTF_EXTENDEDKEY : 0);
        inputs.push_back(input);
      }
    }
    // SendInput returns how many events it inserted; fewer than asked means the input was blocked,
    // and waiting for its effect would be pointless.
    if (SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) != inputs.size()) return false;
    // The unsigned subtraction stays right when GetTickCount wraps round to 0, so the limit is ten
    // seconds in that case too.
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 10000;) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A message the form takes as a dialog key must not be dispatched as well, or the key
        // would be handled twice.
        if (!form_.TakeDialogMessage(message)) {
          TranslateMessage(&message);
          DispatchMessageW(&message);
        }
      }
      if (done()) return true;
      // Sleeps until input arrives, but at most 50 ms, so that done() and the time limit are
      // looked at again even when no message comes.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return false;
  }

  // The window in front, with the keyboard focus on control.
  void FocusOn(HWND control) {
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    SetFocus(control);
    ASSERT_EQ(GetForegroundWindow(), window_);
    ASSERT_EQ(GetFocus(), control);
  }

  // Each edge of the control within half a pixel of its place in twips at dpi.
  void ExpectPlacesAt(UINT dpi) {
    // There are 1440 twips to an inch, so 96 DPI gives 15 twips per pixel and 120 DPI gives 12.
    // The extra 0.001 matters when an edge falls midway between pixels: 1830 twips at 120 DPI is
    // 152.5 pixels, and both 152 and 153 are exactly 6 twips off.
    const double twipsPerPixel = 1440.0 / dpi;
    const double tolerance = twipsPerPixel / 2 + 0.001;
    for (const ControlPlace& place : Places) {
      SCOPED_TRACE(testing::Message() << place.name << " at " << dpi << " DPI");
      const RECT rect = ChildRect(GetDlgItem(window_, place.id));
      EXPECT_NEAR(rect.left * twipsPerPixel, place.left, tolerance);
      EXPECT_NEAR(rect.top * twipsPerPixel, place.top, tolerance);
      // Right and bottom are checked as edges, not as width and height, because a width made from
      // two rounded edges can be off by more than half a pixel.
      EXPECT_NEAR(rect.right * twipsPerPixel, place.left + place.width, tolerance);
      EXPECT_NEAR(rect.bottom * twipsPerPixel, place.top + place.height, tolerance);
    }
  }

  Form1 form_;
  HWND window_ = nullptr;
  HWND text1_ = nullptr;
  HWND command1_ = nullptr;
};

TEST_F(Form1Test, CaptionsAreTheDesignsOwn) {
  EXPECT_EQ(WindowText(window_), L"Preverjanje ustreznosti gonilnikov na sistemu");
  EXPECT_EQ(WindowText(command1_), L"Spro\u017Ei kontrolo");
  EXPECT_EQ(WindowText(text1_), L"");
}

TEST_F(Form1Test, FixedFrameWithoutMenu) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
  // WS_CAPTION is itself made of two bits, so the masked style is compared with the whole set; a
  // non-zero test would pass on part of it.
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), DWORD{WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX});
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), DWORD{0});
  EXPECT_EQ(GetMenu(window_), nullptr);
  EXPECT_FALSE(IsWindowVisible(window_)) << "shown before the program asks for it";
}

TEST_F(Form1Test, ClientAreaAndControlsInTwipsAtTheDpiInForce) {
  const UINT dpi = DpiInForce(window_);
  ASSERT_NE(dpi, 0u) << "no GetDpiForWindow";
  RECT client{};
  ASSERT_TRUE(GetClientRect(window_, &client));
  const double twipsPerPixel = 1440.0 / dpi;
  // A client rectangle starts at 0, 0, so right and bottom are its width and height.
  EXPECT_NEAR(client.right * twipsPerPixel, 6585, twipsPerPixel / 2);
  EXPECT_NEAR(client.bottom * twipsPerPixel, 6330, twipsPerPixel / 2);
  ExpectPlacesAt(dpi);
  // At 15 twips per pixel the design divides evenly, 6585 / 15 = 439 and 6330 / 15 = 422, so no
  // tolerance is needed.
  if (dpi == 96) {
    EXPECT_EQ(client.right, 439);
    EXPECT_EQ(client.bottom, 422);
  }
}

TEST_F(Form1Test, Text1IsAnEditableMultiLineEditWithOnlyAVerticalScrollBar) {
  wchar_t className[16] = {};
  ASSERT_GT(GetClassNameW(text1_, className, 16), 0);
  EXPECT_STREQ(className, L"Edit");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(text1_, GWL_STYLE));
  const DWORD wanted = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
  EXPECT_EQ(style & wanted, wanted);
  EXPECT_EQ(style & (WS_HSCROLL | ES_AUTOHSCROLL | ES_READONLY), DWORD{0});
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(text1_, GWL_EXSTYLE));
  EXPECT_NE(exStyle & WS_EX_CLIENTEDGE, DWORD{0});

  ASSERT_GT(GetClassNameW(command1_, className, 16), 0);
  EXPECT_STREQ(className, L"Button");
  const auto buttonStyle = static_cast<DWORD>(GetWindowLongPtrW(command1_, GWL_STYLE));
  // The kind of button is a number in the low bits, not a flag, and BS_PUSHBUTTON is 0, so it has
  // to be masked out and compared.
  EXPECT_EQ(buttonStyle & BS_TYPEMASK, DWORD{BS_PUSHBUTTON});
  EXPECT_NE(buttonStyle & WS_TABSTOP, DWORD{0});
}

TEST_F(Form1Test, Text1FontIsCourierNewCentralEuropean) {
  // A negative lfHeight means character height without internal leading, hence the changed sign
  // below. The tolerance of 0.5 covers rounding to whole pixels: at 144 DPI the height is 19.5, so
  // 19 and 20 both pass.
  const LOGFONTW font = ControlFont(text1_);
  EXPECT_STREQ(font.lfFaceName, L"Courier New");
  EXPECT_EQ(font.lfCharSet, 238);
  EXPECT_EQ(font.lfWeight, 400);
  EXPECT_FALSE(font.lfItalic);
  EXPECT_FALSE(font.lfUnderline);
  EXPECT_FALSE(font.lfStrikeOut);
  // 9.75 points of character height at the DPI in force: 13 pixels at 96.
  EXPECT_NEAR(-font.lfHeight, 9.75 * DpiInForce(window_) / 72, 0.5);
}

TEST_F(Form1Test, Command1HasTheSystemsMessageFont) {
  NONCLIENTMETRICSW metrics{};
  // The system reads cbSize to know which layout of the structure it is given, and the call fails
  // if it is not set.
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  const LOGFONTW font = ControlFont(command1_);
  EXPECT_STREQ(font.lfFaceName, metrics.lfMessageFont.lfFaceName);
  EXPECT_EQ(font.lfHeight, metrics.lfMessageFont.lfHeight);
}

// Dialog navigation follows the order of the sibling windows, so the order of creation matters.
// After the last control it wraps round to the first that can take the focus, passing over the
// label.
TEST_F(Form1Test, TabOrderIsText1ThenCommand1) {
  // Text1's label comes first, where the label of a control stands, but takes no focus.
  const HWND label = GetWindow(window_, GW_CHILD);
  EXPECT_EQ(GetDlgCtrlID(label), Form1::Text1LabelId);
  EXPECT_EQ(GetWindow(label, GW_HWNDNEXT), text1_);
  EXPECT_EQ(GetNextDlgTabItem(window_, text1_, FALSE), command1_);
  EXPECT_EQ(GetNextDlgTabItem(window_, command1_, FALSE), text1_);
}

TEST_F(Form1Test, Text1HasTheFocusAtStartAndTabMovesIt) {
  ShowWindow(window_, SW_SHOWNORMAL);
  ASSERT_EQ(GetActiveWindow(), window_);
  EXPECT_EQ(GetFocus(), text1_);

  // The keys as the program's message loop hands them to IsDialogMessageW.
  for (HWND next : {command1_, text1_}) {
    // The message is built by hand and given straight to IsDialogMessageW, so this test needs
    // neither the foreground nor a message queue. The second Tab checks the way back round to the
    // start.
    MSG tab{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(window_, &tab));
    EXPECT_EQ(GetFocus(), next);
  }
}

TEST_F(Form1Test, FocusReturnsToTheLastControlWhenTheWindowIsActivatedAgain) {
  ShowWindow(window_, SW_SHOWNORMAL);
  // Not the control that has the focus at the start; otherwise a window that merely reset the
  // focus would pass as well.
  SetFocus(command1_);
  const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  SetActiveWindow(other);
  ASSERT_EQ(GetActiveWindow(), other);
  SetActiveWindow(window_);
  EXPECT_EQ(GetFocus(), command1_);
  DestroyWindow(other);
}

TEST_F(Form1Test, ClickPutsExactlyTheReportIntoText1) {
  const std::string report = Module1::BuildReport();
  // With ASCII text alone, a report converted with the wrong code page would still compare equal.
  ASSERT_NE(report.find("Priporočeno"), std::string::npos) << "the report should carry its one non-ASCII letter";

  struct Case {
    const char* name;
    const wchar_t* before;
    int clicks;
  };
  const Case cases[] = {
      {"into the empty box", L"", 1},
      {"over text typed by the user", L"typed\r\nby the user", 1},
      {"twice: one report, not two", L"", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one window, so each sets the text it starts from.
    ASSERT_TRUE(SetWindowTextW(text1_, c.before));
    for (int i = 0; i < c.clicks; ++i) Click();
    EXPECT_EQ(Utf8(WindowText(text1_)), report);
  }
}

TEST_F(Form1Test, ReportLinesDoNotWrapAndTheLowerOnesScrollIntoView) {
  // The edit control has no horizontal scrolling, so it would wrap a line too long for it, and
  // EM_GETLINECOUNT counts wrapped pieces as lines. A single wrap would therefore give more than
  // 50.
  Click();
  // 49 lines, each ending in CR LF, and the empty line after the last.
  EXPECT_EQ(SendMessageW(text1_, EM_GETLINECOUNT, 0, 0), 50);
  EXPECT_EQ(SendMessageW(text1_, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SendMessageW(text1_, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_GT(SendMessageW(text1_, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

// Text1 as it receives the report, which is still inside the check: the cursor then.
LRESULT CALLBACK RecordCursorOnSetText(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR cursor) {
  // The subclass data carries the address of the test's own HCURSOR variable. The message must
  // still be passed on below, or the text would never be set.
  if (message == WM_SETTEXT) *reinterpret_cast<HCURSOR*>(cursor) = GetCursor();
  return DefSubclassProc(window, message, wParam, lParam);
}

TEST_F(Form1Test, ClickShowsTheWaitCursorUntilTheReportIsInPlaceThenTheOneBefore) {
  const HCURSOR cross = LoadCursorW(nullptr, IDC_CROSS);
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  ASSERT_NE(cross, nullptr);
  ASSERT_NE(wait, nullptr);
  // Stays null if Text1 never receives WM_SETTEXT, so the comparison with the wait cursor fails in
  // that case too.
  HCURSOR duringCheck = nullptr;
  ASSERT_TRUE(SetWindowSubclass(text1_, &RecordCursorOnSetText, 1, reinterpret_cast<DWORD_PTR>(&duringCheck)));

  // A cross is neither the wait cursor nor the usual arrow, so finding it afterwards shows that
  // the earlier cursor was put back and not just a default one.
  SetCursor(cross);
  Click();
  EXPECT_EQ(duringCheck, wait);
  EXPECT_EQ(GetCursor(), cross);
  // The subclass holds a pointer to a local variable, while the window outlives this function; it
  // has to go before the variable does.
  RemoveWindowSubclass(text1_, &RecordCursorOnSetText, 1);
}

TEST_F(Form1Test, EnterOrSpaceOnTheFocusedButtonRunsTheCheck) {
  const std::string report = Module1::BuildReport();
  // Reads the control afresh on each call, as Type() polls it.
  const auto shown = [&] { return Utf8(WindowText(text1_)) == report; };
  struct Case {
    const char* name;
    std::initializer_list<Key> keys;
  };
  const Case cases[] = {
      {"Enter", {Key{VK_RETURN}}},
      {"Enter of the keypad", {Key{VK_RETURN, true}}},
      {"Space", {Key{VK_SPACE}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the report of the case before, which would otherwise satisfy shown() before the key
    // had any effect.
    ASSERT_TRUE(SetWindowTextW(text1_, L"typed"));
    FocusOn(command1_);
    EXPECT_TRUE(Type(c.keys, shown)) << Utf8(WindowText(text1_));
    EXPECT_EQ(GetFocus(), command1_);
  }
}

TEST_F(Form1Test, EnterInText1BreaksTheLineAndRunsNoCheck) {
  FocusOn(text1_);
  // Letter keys pressed without Shift give small letters, and the edit control stores Enter as CR
  // LF. Had Enter run the check, the report would have replaced the text and Type() would run out
  // of time.
  const auto typed = [&] { return WindowText(text1_) == L"a\r\nb"; };
  EXPECT_TRUE(Type({Key{'A'}, Key{VK_RETURN}, Key{'B'}}, typed)) << Utf8(WindowText(text1_));
  EXPECT_EQ(GetFocus(), text1_);
}

// What a screen reader reads for each control, through the accessibility API: the name and the
// role of the system's own accessible object of the control. (Wine's object of a button has the
// role of a plain client area, where Windows has ROLE_SYSTEM_PUSHBUTTON, so only its name counts.)
TEST_F(Form1Test, AssistiveTechnologyReadsANameForEachControl) {
  // SUCCEEDED also accepts S_FALSE, returned when COM is already initialized on this thread; that
  // result needs its CoUninitialize as well.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  struct Case {
    HWND control;
    const wchar_t* name;
    std::optional<LONG> role;
  };
  for (const Case& c : {Case{text1_, L"Poro\u010Dilo o razli\u010Dicah komponent", ROLE_SYSTEM_TEXT},
                        Case{command1_, L"Spro\u017Ei kontrolo", std::nullopt}}) {
    SCOPED_TRACE(Utf8(c.name));
    IAccessible* accessible = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(c.control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                         reinterpret_cast<void**>(&accessible)),
              S_OK);
    ASSERT_NE(accessible, nullptr);
    VARIANT self{};
    // An integer VARIANT holding CHILDID_SELF asks about the object itself and not one of its
    // children.
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    EXPECT_EQ(accessible->get_accName(self, &name), S_OK);
    // A std::wstring cannot be built from a null pointer, so a missing name is compared as an
    // empty one.
    EXPECT_EQ(std::wstring(name != nullptr ? name : L""), c.name);
    // The caller owns the returned string; SysFreeString accepts null.
    SysFreeString(name);
    if (c.role) {
      VARIANT role{};
      EXPECT_EQ(accessible->get_accRole(self, &role), S_OK);
      EXPECT_EQ(role.vt, VT_I4);
      EXPECT_EQ(role.lVal, *c.role);
    }
    accessible->Release();
  }
  CoUninitialize();

  // The label that names Text1 is never shown, and Text1 still starts empty.
  const HWND label = GetDlgItem(window_, Form1::Text1LabelId);
  ASSERT_NE(label, nullptr);
  // IsWindowVisible is also false for a child of a hidden window, so the label's own state shows
  // only once the window is visible.
  ShowWindow(window_, SW_SHOWNORMAL);
  EXPECT_FALSE(IsWindowVisible(label));
  EXPECT_EQ(WindowText(text1_), L"");
}

TEST_F(Form1Test, OtherCommandsDoNotRunACheck) {
  // Enter and Escape reach the window as IDOK and IDCANCEL through IsDialogMessageW.
  for (WPARAM command :
       {MAKEWPARAM(IDOK, BN_CLICKED), MAKEWPARAM(IDCANCEL, BN_CLICKED), MAKEWPARAM(Form1::Command1Id, BN_SETFOCUS)}) {
    // The low word holds the control and the high word the notification, so the last case has the
    // button's own id but is no click. The text box starts empty, so a check run by one of the
    // three would leave its report there.
    SendMessageW(window_, WM_COMMAND, command, 0);
  }
  EXPECT_EQ(WindowText(text1_), L"");
}

TEST_F(Form1Test, IconsAreTheProgramsOwnInBothSizes) {
  const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(window_, GCLP_HICON));
  const auto small = reinterpret_cast<HICON>(GetClassLongPtrW(window_, GCLP_HICONSM));
  const SIZE big = IconSize(icon);
  EXPECT_EQ(big.cx, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(big.cy, GetSystemMetrics(SM_CYICON));
  const SIZE little = IconSize(small);
  EXPECT_EQ(little.cx, GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(little.cy, GetSystemMetrics(SM_CYSMICON));
}

// Moved to a monitor of another DPI, the window scales its layout and fonts, and coming back
// restores it exactly.
TEST_F(Form1Test, DpiChangeScalesControlsAndFontsAndComesBack) {
  const UINT startDpi = DpiInForce(window_);
  RECT start{};
  ASSERT_TRUE(GetWindowRect(window_, &start));

  struct Case {
    UINT dpi;
    LONG fontPixels;
  };
  // The font is 9.75 points high: 9.75 * 120 / 72 = 16.25 gives 16 pixels, 19.5 at 144 DPI gives
  // 20, and 192 DPI gives exactly 26.
  for (const Case& c : {Case{120, 16}, Case{144, 20}, Case{192, 26}}) {
    SCOPED_TRACE(testing::Message() << c.dpi << " DPI");
    RECT suggested{start.left + 10, start.top + 20, start.right * 2, start.bottom * 2};
    // Plays the part of the system, which sends the new DPI in both words of wParam and a
    // suggested window rectangle in lParam. The position must be taken over exactly, while the
    // size is only required to have grown.
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&suggested));
    ExpectPlacesAt(c.dpi);
    EXPECT_EQ(ControlFont(text1_).lfHeight, -c.fontPixels);
    RECT moved{};
    ASSERT_TRUE(GetWindowRect(window_, &moved));
    EXPECT_EQ(moved.left, suggested.left);
    EXPECT_EQ(moved.top, suggested.top);
    EXPECT_GT(moved.right - moved.left, start.right - start.left);
  }

  SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(startDpi, startDpi), reinterpret_cast<LPARAM>(&start));
  RECT back{};
  ASSERT_TRUE(GetWindowRect(window_, &back));
  // An exact comparison after three changes: rounding must not add up from one DPI to the next.
  EXPECT_TRUE(EqualRect(&back, &start));
  ExpectPlacesAt(startDpi);
}

TEST_F(Form1Test, ClosingTheWindowEndsTheMessageLoop) {
  SendMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_EQ(form_.Window(), nullptr);
  MSG message{};
  // The filter picks out WM_QUIT alone, and removing it keeps it out of the queue that later tests
  // on this thread read. Its wParam is the program's exit code.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 0u);
}

// The manifest that DRVCHECK.EXE carries is linked into this program too. (Its DPI awareness has
// no effect to see under Wine, which runs every program as per-monitor aware.)
TEST_F(Form1Test, ManifestGivesCommonControls6) {
  // Only version 6 of the common controls has a button that tells its ideal size.
  SIZE ideal{};
  // A button of the older common controls does not know this message and returns 0.
  EXPECT_TRUE(SendMessageW(command1_, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
  EXPECT_GT(ideal.cx, 0);
}

}  // namespace
