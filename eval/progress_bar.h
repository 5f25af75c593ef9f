#pragma once

#include <cstddef>
#include <string>

namespace velarn {

void show_console_cursor(bool show);

/// Shows the cursor when it is destroyed, and when a signal ends the process before that.
class CursorGuard {
 public:
  CursorGuard();
  ~CursorGuard();
  CursorGuard(const CursorGuard&) = delete;
  CursorGuard& operator=(const CursorGuard&) = delete;
};

/// `done` of `total`, rounded down.
std::size_t Percent(std::size_t done, std::size_t total);

/// A line on standard output that is redrawn in place; green and bold when that is a terminal.
class ProgressBar {
 public:
  explicit ProgressBar(std::string postfix_text);

  /// Shows from the next frame on.
  void set_postfix_text(std::string text);
  /// Draws a frame.
  void set_progress(std::size_t percent);
  /// Draws a last frame and ends the line.
  void mark_as_completed();

 private:
  void Draw() const;

  std::string postfix;
  std::size_t progress = 0;
  bool completed = false;
};

}  // namespace velarn
