/*
 * Redraws a bar on one terminal line and brings back a hidden cursor. Each frame returns to the
 * start of the line and writes over the last one, padding with blanks where the old text was
 * longer. The length of that text is shared by all bars, so a new bar can also cover one that was
 * abandoned.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <string_view>
#include <utility>

namespace velarn {
namespace {

constexpr std::size_t kCells = 50;
constexpr std::string_view kShowCursor = "\033[?25h";
constexpr std::string_view kHideCursor = "\033[?25l";
constexpr std::string_view kGreenBold = "\033[32m\033[1m";
constexpr std::string_view kPlain = "\033[0m";

// Of the text on the terminal's open line, which may be that of a bar that never completed.
std::size_t shown_length = 0;

void ShowCursorAndDie(int signal) {
  // Inside a signal handler std::cout is off limits, while write is allowed.
  [[maybe_unused]] const auto written =
      write(STDOUT_FILENO, kShowCursor.data(), kShowCursor.size());
  // With the default action back in place, the process dies of the signal itself, and its parent
  // can see that.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void show_console_cursor(bool show) {
  std::cout << (show ? kShowCursor : kHideCursor) << std::flush;
}

CursorGuard::CursorGuard() {
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM}) {
    // A signal that was ignored at the start, as under nohup, stays ignored.
    if (std::signal(signal, ShowCursorAndDie) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
}

CursorGuard::~CursorGuard() { show_console_cursor(true); }

// The total must not be zero.
std::size_t Percent(std::size_t done, std::size_t total) {
  return static_cast<std::size_t>(static_cast<float>(done) / static_cast<float>(total) * 100);
}

ProgressBar::ProgressBar(std::string postfix_text) : postfix(std::move(postfix_text)) {}

void ProgressBar::set_postfix_text(std::string text) { postfix = std::move(text); }

void ProgressBar::set_progress(std::size_t percent) {
  progress = percent;
  Draw();
}

void ProgressBar::mark_as_completed() {
  if (std::exchange(completed, true)) return;
  Draw();
  std::cout << std::endl;
  shown_length = 0;
}

void ProgressBar::Draw() const {
  // At 50 percent this is 25 signs and the arrow, padded to 50 cells. At 100 percent the arrow is
  // the 51st character and is cut off.
  std::string cells = std::string(progress / 2, '=') + '>';
  cells.resize(kCells, ' ');
  // A name beyond ASCII has more bytes than columns, so its bytes must not count as cover.
  const auto is_ascii = [](unsigned char byte) { return byte < 0x80; };
  const std::size_t covered = std::count_if(postfix.begin(), postfix.end(), is_ascii);
  // After a text of 20 bytes, one of 12 ASCII characters gets 8 blanks.
  const std::string blanks(shown_length > covered ? shown_length - covered : 0, ' ');
  shown_length = postfix.size();

  const bool styled = isatty(STDOUT_FILENO) != 0;
  std::cout << (styled ? kGreenBold : "") << "\r[" << cells << "] " << postfix << blanks
            << (styled ? kPlain : "") << std::flush;
}

}  // namespace velarn
