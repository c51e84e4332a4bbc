// Puts the output of a check's rows in row order, for every output that writes rows while the
// check runs (the JSON chunk objects, the lines of the text log). Rows come in order, except
// that the rows after the file's first IDAT run come as soon as they are final, ahead of the
// run's own rows (CheckSink::Streaming::WhenFinal); their output waits in a temporary file (or
// in memory where none can be had) until the rows before them have gone out, so that their
// records need not wait.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "cli/Spill.h"

namespace quillet::cli {

class RowOrder {
 public:
  // The text that goes before output that follows all output before it, `shownBefore` when
  // there was some: before the first shown row (the log's opening blank line), and between the
  // rows that waited and those before them.
  using JoinText = std::function<std::string(bool shownBefore)>;
  using Sink = std::function<void(std::string_view)>;

  // The output goes to `out` in row order.
  RowOrder(JoinText join, Sink out) : join_(std::move(join)), out_(std::move(out)) {}

  // Row `row` is final: its output goes out now, or after the rows before it. text(piece,
  // shownBefore) appends the row's output to `piece`, `shownBefore` when a row before it in the
  // same stretch of rows showed output (a JSON object goes after a comma, a log group after a
  // separator), and says whether the row shows any.
  template <class RowText>
  void Add(int row, RowText&& text) {
    std::string piece;
    if (row > next_) {
      if (text(piece, aheadShown_)) {
        aheadShown_ = true;
        ahead_.Append(piece);
      }
      if (aheadFirst_ == 0) aheadFirst_ = row;
      aheadLast_ = row;
      return;
    }
    const bool first = !shown_;
    if (first) piece = join_(false);
    const std::size_t joined = piece.size();
    if (text(piece, shown_))
      shown_ = true;
    else
      piece.resize(first ? 0 : joined);
    next_ = row + 1;
    if (aheadFirst_ != 0 && next_ == aheadFirst_) Catch(piece);
    if (!piece.empty()) out_(piece);
  }
  // Whether any row's output has gone out.
  bool Shown() const { return shown_; }
  // The output of rows still waiting (not expected: every row has gone by the end of a check).
  void Drain();

 private:
  // The rows before the waiting ones have gone (the last of them in `piece`): the waiting rows
  // follow.
  void Catch(std::string& piece);

  JoinText join_;
  Sink out_;
  int next_ = 1;                      // the row whose output goes out next
  int aheadFirst_ = 0, aheadLast_ = 0;  // the rows waiting, 0 when none
  bool shown_ = false;                // a row that went out showed output
  bool aheadShown_ = false;           // a row waiting does
  Spill ahead_;
};

}  // namespace quillet::cli
