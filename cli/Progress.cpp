/*
 * Keeps one status line up to date on a terminal while many files are processed. Done and Tick
 * both end in Draw, which decides from the count and the clock whether to write; Clear wipes the
 * line only if Draw has put one there. Nothing here locks, so calls must not overlap.
 */
#include "cli/Progress.h"

#include <cmath>

#include "engine/Format.h"

namespace quillet::cli {

namespace {

std::string TwoDigits(long v) { return (v < 10 ? "0" : "") + Dec(v); }

// Rounds first and splits afterwards, so 59.6 becomes 60 and prints as 1:00, not 0:60; 3725 gives
// 1:02:05.
std::string Duration(double seconds) {
  const long s = std::lround(seconds);
  if (s >= 3600) return Dec(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60);
  return Dec(s / 60) + ":" + TwoDigits(s % 60);
}

}  // namespace

std::string ProgressLine(std::size_t done, std::size_t total, double seconds) {
  std::string line = "quillet-cli: " + Dec(static_cast<int64_t>(done)) + "/" + Dec(static_cast<int64_t>(total)) + " files";
  if (done > 0 && seconds > 0) {
    const double rate = static_cast<double>(done) / seconds;
    line += ", " + Dec(std::llround(rate)) + " files/s, " + Duration(static_cast<double>(total - done) / rate) + " left";
  }
  return line;
}

Progress::Progress(std::FILE* terminal, std::size_t total, bool enabled)
    : terminal_(terminal), total_(total), enabled_(enabled && total > 1) {}

void Progress::Done() {
  ++done_;
  Draw();
}

void Progress::Tick() { Draw(); }

void Progress::Draw() {
  // With done_ past the total, the unsigned total - done in ProgressLine would wrap round to a
  // huge time left.
  if (!enabled_ || done_ >= total_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < ShowAfter || now - lastDraw_ < RedrawPeriod) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // Carriage return, the line, and "erase to the end of the line" for a shorter line than before.
  const std::string line = "\r" + ProgressLine(done_, total_, seconds) + "\x1B[K";
  std::fwrite(line.data(), 1, line.size(), terminal_);
  std::fflush(terminal_);
  shown_ = true;
}

void Progress::Clear() {
  if (!shown_) return;
  std::fputs("\r\x1B[K", terminal_);
  std::fflush(terminal_);
  shown_ = false;
}

}  // namespace quillet::cli
