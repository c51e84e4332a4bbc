// A progress line on a terminal's stderr during a long batch: files done of the total, files a
// second and the time left, redrawn in place and cleared before anything else is written.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace quillet::cli {

// "quillet-cli: 120/5000 files, 40 files/s, 2:02 left" (h:mm:ss past an hour); the rate and the
// time left are left out until a file is done.
std::string ProgressLine(std::size_t done, std::size_t total, double seconds);

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  // Shown only when `enabled` (stderr is a terminal), and only once a batch has run for
  // ShowAfter: a short batch never shows it.
  Progress(std::FILE* terminal, std::size_t total, bool enabled);
  ~Progress() { Clear(); }

  // A file is done (its output is written); redraws at most every RedrawPeriod.
  void Done();
  // Redraws with the files done so far, while a long file is being checked.
  void Tick();
  // Takes the line off the terminal, before other output; the next Done draws it again.
  void Clear();

  static constexpr std::chrono::milliseconds ShowAfter{1000};
  static constexpr std::chrono::milliseconds RedrawPeriod{200};

 private:
  std::FILE* terminal_;
  std::size_t total_;
  void Draw();
  std::size_t done_ = 0;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDraw_{};
};

}  // namespace quillet::cli
