// The lines of one log view as a model over the chunk records: only where each shown chunk's
// lines begin is kept, and a line's text is written from its record when it is asked for, so a
// log of a million chunks opens at once and takes a few bytes a chunk.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Chunk.h"

namespace quillet {

class TLogModel {
 public:
  // The lines of the view that starts at `shown` with the filter mask of the log windows. The
  // records must outlive the model.
  TLogModel(const tChunk* shown, uint16_t filterMask);

  struct Line {
    std::string Text;  // ISO-8859-1 bytes with the severity's prefix
    uint8_t Severity = SevInfo;
    bool Separator = false;
  };

  int64_t LineCount() const { return lineCount_; }
  // The line (< LineCount()). Keeps the lines of the last chunk asked for: user-interface
  // thread only.
  const Line& LineAt(int64_t line) const;
  uint8_t SeverityAt(int64_t line) const { return LineAt(line).Severity; }

  // Calls `visit` for the lines from `from` to the end in order, until it returns false. Keeps
  // nothing, so another thread may read the lines this way (the records do not change).
  using LineVisitor = std::function<bool(int64_t line, std::string_view prefix, std::string_view text, uint8_t severity)>;
  void Visit(int64_t from, const LineVisitor& visit) const;

  // The next line after `from` (or the previous one before it) of an error or a warning; -1
  // when there is none. Reads severities only.
  int64_t NextProblem(int64_t from, bool backwards) const;

  // The lines holding `needle` (ISO-8859-1, case folded as Latin-1 letters are), from the
  // start, handed over in batches; stops early when `cancel` becomes true. The thread-safe
  // Visit does the reading.
  void Find(std::string_view needle, const std::atomic<bool>& cancel,
            const std::function<void(std::vector<int64_t>&& batch)>& found) const;

 private:
  struct Group {
    const tChunk* Record;
    int64_t FirstLine;  // the separator's line for every group after the first
  };
  std::size_t GroupOf(int64_t line) const;
  bool Shows(uint8_t severity) const { return ((mask_ >> severity) & 1u) != 0; }
  bool EverySeverity() const { return (mask_ & 15u) == 15u; }
  // The lines a group's record shows, without the separator.
  void VisitGroup(std::size_t group, const std::function<bool(std::string_view, std::string_view, uint8_t)>& line) const;

  std::vector<Group> groups_;
  uint16_t mask_;
  int64_t lineCount_ = 0;
  mutable std::size_t cachedGroup_ = static_cast<std::size_t>(-1);
  mutable std::vector<Line> cached_;
};

// Latin-1 text folded for a search without regard to case.
void FoldLatin1(std::string_view text, std::string& out);

}  // namespace quillet
