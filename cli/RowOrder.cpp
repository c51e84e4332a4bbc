/*
 * Releases the rows held back: if any has output, both methods write the join text, drain the
 * spill to the sink and mark output as shown.
 */
#include "cli/RowOrder.h"

namespace quillet::cli {

void RowOrder::Catch(std::string& piece) {
  next_ = aheadLast_ + 1;
  aheadFirst_ = aheadLast_ = 0;
  if (!aheadShown_) return;
  piece += join_(shown_);
  out_(piece);
  piece.clear();
  ahead_.Drain(out_);
  shown_ = true;
  aheadShown_ = false;
}

void RowOrder::Drain() {
  if (!aheadShown_) return;
  out_(join_(shown_));
  ahead_.Drain(out_);
  shown_ = true;
  aheadShown_ = false;
  aheadFirst_ = aheadLast_ = 0;
}

}  // namespace quillet::cli
