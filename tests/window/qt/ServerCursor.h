// What the X server shows, asked over a connection of the test's own, apart from the program's.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

struct _XDisplay;

namespace ServerCursor {

using Connection = std::unique_ptr<_XDisplay, int (*)(_XDisplay*)>;

// A connection to $DISPLAY that can read the shown cursor (XFixes); empty when it cannot.
Connection Open();

// The serial number of the cursor the server shows now; every cursor has its own.
std::optional<unsigned long> Shown(_XDisplay* display);

// Polls until the server shows a cursor other than `other`, giving up after `limit`.
std::optional<unsigned long> AwaitOtherThan(_XDisplay* display, unsigned long other, std::chrono::milliseconds limit);

// Moves the pointer to (x, y) in the window and waits until the server has done it.
void MovePointer(_XDisplay* display, unsigned long window, int x, int y);

}  // namespace ServerCursor
