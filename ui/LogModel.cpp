/*
 * Numbers the log's lines without storing their text: the constructor counts each record's shown
 * messages and keeps only the record and its first line. LineAt finds the group by binary search
 * and builds that group's texts into a one-group cache, while Visit, Find and NextProblem walk the
 * messages directly. All of them must apply the same rule (the first message, the matching ones, a
 * separator before every group but the first), or their line numbers drift apart. The groups point
 * at the records, which must outlive the model and stay unchanged.
 */
#include "ui/LogModel.h"

#include <algorithm>
#include <array>

#include "engine/LogView.h"

namespace quillet {

namespace {

// In Latin-1 a capital and its small letter lie 32 apart: 0xC4 becomes 0xE4. 0xD7 is the
// multiplication sign, which has no small form.
constexpr std::array<uint8_t, 256> MakeFold() {
  std::array<uint8_t, 256> fold{};
  for (int c = 0; c < 256; ++c) {
    const bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    fold[static_cast<std::size_t>(c)] = static_cast<uint8_t>(upper ? c + 32 : c);
  }
  return fold;
}
constexpr std::array<uint8_t, 256> kFold = MakeFold();

}  // namespace

// `text` may view `out` itself, as in Find: the size is then unchanged, and each byte is read
// before it is written. The uint8_t cast keeps bytes from 0x80 up from becoming negative indexes.
void FoldLatin1(std::string_view text, std::string& out) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(kFold[static_cast<uint8_t>(text[i])]);
}

TLogModel::TLogModel(const tChunk* shown, uint16_t filterMask) : mask_(filterMask) {
  // As the log window's fill: a record with a matching message shows its first message and
  // its matching ones; a separator stands before every shown group but the first.
  for (const tChunk* record = shown; record != nullptr; record = record->Next) {
    int64_t lines = 0;
    if (EverySeverity()) {
      // With no filter the message count is the line count, so no message needs visiting.
      lines = static_cast<int64_t>(record->Messages.size());
    } else {
      bool first = true, firstShown = false;
      for (auto it = record->Messages.begin(); it != record->Messages.end(); ++it) {
        const bool match = Shows(it.Severity());
        if (match) ++lines;
        if (first) firstShown = match;
        first = false;
      }
      // The first message is shown as the group's heading even if it does not match: info, error,
      // info filtered to errors gives 2 lines.
      if (lines > 0 && !firstShown) ++lines;
    }
    if (lines > 0) {
      if (!groups_.empty()) ++lines;
      groups_.push_back(Group{record, lineCount_});
      lineCount_ += lines;
    }
    // Without this bit only the record passed in is shown, not those after it.
    if ((mask_ & 16u) == 0) break;
  }
  groups_.shrink_to_fit();
}

std::size_t TLogModel::GroupOf(int64_t line) const {
  const auto after = std::upper_bound(groups_.begin(), groups_.end(), line,
                                      [](int64_t l, const Group& g) { return l < g.FirstLine; });
  return static_cast<std::size_t>(after - groups_.begin()) - 1;
}

void TLogModel::VisitGroup(std::size_t group, const std::function<bool(std::string_view, std::string_view, uint8_t)>& line) const {
  const tChunk& record = *groups_[group].Record;
  bool first = true;
  for (auto it = record.Messages.begin(); it != record.Messages.end(); ++it) {
    const uint8_t severity = it.Severity();
    // The severity is asked first, so a Message is made only for lines that are shown.
    if (first || Shows(severity)) {
      // m ends with this pass, so callbacks must copy any text they want to keep.
      const Message m = *it;
      if (!line(LogPrefix(m.Severity), m.Text, m.Severity)) return;
    }
    first = false;
  }
}

const TLogModel::Line& TLogModel::LineAt(int64_t line) const {
  const std::size_t group = GroupOf(line);
  // Painting asks for neighbouring lines, so a group's texts are mostly built once. The reference
  // returned lasts until a line of another group is asked for.
  if (group != cachedGroup_) {
    cached_.clear();
    if (group > 0) cached_.push_back(Line{LogSeparator, SevInfo, true});
    VisitGroup(group, [this](std::string_view prefix, std::string_view text, uint8_t severity) {
      cached_.push_back(Line{std::string(prefix).append(text), severity, false});
      return true;
    });
    cachedGroup_ = group;
  }
  const auto at = static_cast<std::size_t>(line - groups_[group].FirstLine);
  return cached_.at(std::min(at, cached_.size() - 1));
}

void TLogModel::Visit(int64_t from, const LineVisitor& visit) const {
  if (from < 0) from = 0;
  if (from >= lineCount_) return;
  for (std::size_t group = GroupOf(from); group < groups_.size(); ++group) {
    int64_t line = groups_[group].FirstLine;
    if (group > 0) {
      if (line >= from && !visit(line, "", LogSeparator, SevInfo)) return;
      ++line;
    }
    bool go = true;
    VisitGroup(group, [&](std::string_view prefix, std::string_view text, uint8_t severity) {
      // Lines before `from` are still counted, since a group can only be walked from its start.
      if (line >= from) go = visit(line, prefix, text, severity);
      ++line;
      return go;
    });
    if (!go) return;
  }
}

int64_t TLogModel::NextProblem(int64_t from, bool backwards) const {
  if (groups_.empty()) return -1;
  // Lower numbers are more severe.
  auto isProblem = [](uint8_t severity) { return severity <= SevWarning; };
  // The line of each shown message of a group, by severity alone.
  auto scan = [&](std::size_t group, const std::function<bool(int64_t line)>& problem) {
    // Steps over the separator, which is never a problem line.
    int64_t line = groups_[group].FirstLine + (group > 0 ? 1 : 0);
    bool first = true;
    for (auto it = groups_[group].Record->Messages.begin(); it != groups_[group].Record->Messages.end(); ++it) {
      const uint8_t severity = it.Severity();
      if (first || Shows(severity)) {
        if (isProblem(severity) && !problem(line)) return false;
        ++line;
      }
      first = false;
    }
    return true;
  };
  // The clamp lets callers pass -1 or the line count, which GroupOf could not take.
  const auto start = static_cast<int64_t>(GroupOf(std::clamp<int64_t>(from, 0, lineCount_ - 1)));
  if (!backwards) {
    for (auto group = static_cast<std::size_t>(from < 0 ? 0 : start); group < groups_.size(); ++group) {
      int64_t found = -1;
      scan(group, [&](int64_t line) {
        if (line <= from) return true;
        found = line;
        return false;
      });
      if (found >= 0) return found;
    }
    return -1;
  }
  if (from <= 0) return -1;
  for (int64_t group = from >= lineCount_ ? static_cast<int64_t>(groups_.size()) - 1 : start; group >= 0; --group) {
    int64_t found = -1;
    // A scan runs forwards only, so the last hit before `from` is kept: problems at 4, 7 and 9
    // with from = 9 give 7.
    scan(static_cast<std::size_t>(group), [&](int64_t line) {
      if (line >= from) return false;
      found = line;
      return true;
    });
    if (found >= 0) return found;
  }
  return -1;
}

void TLogModel::Find(std::string_view needle, const std::atomic<bool>& cancel,
                     const std::function<void(std::vector<int64_t>&& batch)>& found) const {
  if (needle.empty()) return;
  std::string folded, line;
  FoldLatin1(needle, folded);
  std::vector<int64_t> batch;
  int sinceCheck = 0;
  bool cancelled = false;
  Visit(0, [&](int64_t at, std::string_view prefix, std::string_view text, uint8_t) {
    if (++sinceCheck == 4096) {
      sinceCheck = 0;
      // Checked before the batch is handed over, so nothing found is delivered once a cancel has
      // been seen.
      if (cancel.load(std::memory_order_relaxed)) {
        cancelled = true;
        return false;
      }
      if (!batch.empty()) found(std::move(batch));
      // A moved-from vector has unspecified contents; clearing makes it usable again.
      batch.clear();
    }
    // Joined as LineAt joins them, so a match may run from the prefix into the text.
    line.assign(prefix).append(text);
    FoldLatin1(line, line);
    if (line.find(folded) != std::string::npos) batch.push_back(at);
    return true;
  });
  if (!cancelled && !batch.empty()) found(std::move(batch));
}

}  // namespace quillet
