// Ends the program with one line and status 1 when the window's application object cannot reach
// a display. Qt reports that with a fatal message, which would abort the program with a core
// dump, after warnings of its own; while an object of this class lives, Qt's messages are held
// back, and a fatal one ends the program with the one line instead. Once it is gone, the messages
// held back go where they would have gone.
#pragma once

class NoDisplayExit {
 public:
  NoDisplayExit();
  ~NoDisplayExit();
  NoDisplayExit(const NoDisplayExit&) = delete;
  NoDisplayExit& operator=(const NoDisplayExit&) = delete;
};
