// The lines of a log view: the messages of one chunk, or of every chunk from it on, filtered by
// severity. Shared by the desktop log window, the command-line front end and the report's text.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Chunk.h"

namespace quillet {

// Filter mask bits: one per severity shown, and one to walk on from the chunk shown to every
// later chunk (the all-chunk views; without it only the chunk's own messages show).
constexpr uint16_t LogShowsErrors = uint16_t{1} << SevError;
constexpr uint16_t LogShowsWarnings = uint16_t{1} << SevWarning;
constexpr uint16_t LogShowsNotices = uint16_t{1} << SevNotice;
constexpr uint16_t LogShowsInfo = uint16_t{1} << SevInfo;
constexpr uint16_t LogShowsEverySeverity = LogShowsErrors | LogShowsWarnings | LogShowsNotices | LogShowsInfo;
constexpr uint16_t LogWalksOn = 16;

constexpr uint16_t MaskChunkDetails = LogShowsEverySeverity;
constexpr uint16_t MaskCompleteLog = LogShowsEverySeverity | LogWalksOn;
constexpr uint16_t MaskErrorsOnly = LogShowsErrors | LogWalksOn;
constexpr uint16_t MaskWarningsOnly = LogShowsWarnings | LogWalksOn;
constexpr uint16_t MaskErrorsWarnings = LogShowsErrors | LogShowsWarnings | LogWalksOn;

inline constexpr const char* LogSeparator = "------------------";

// "Error: " for errors, "Warning: " for warnings, nothing otherwise.
const char* LogPrefix(uint8_t severity);

// How a message of a record is read by the filter; a message type of another layer gives its
// own pair of these, found by argument-dependent lookup.
inline uint8_t LogSeverity(const Message& m) { return m.Severity; }
inline std::string_view LogText(const Message& m) { return m.Text; }

// One line of a log view: a separator, a record's first message (its heading, the chunk number
// line) or one of its other messages shown.
enum class LogLineKind : uint8_t { Separator, Heading, Message };
struct LogLine {
  LogLineKind Kind;
  uint8_t Severity;         // of the message; SevInfo for a separator
  std::string_view Prefix;  // LogPrefix(Severity) for a message, empty for a separator
  std::string_view Text;
};

// The filter of one log view, for one record at a time. A record with a matching message is
// introduced by its first message (the chunk number line) and shows the matching ones after
// it; the separator stands only between two shown records.
class LogFilter {
 public:
  explicit LogFilter(uint16_t mask) : mask_(mask) {}
  bool WalksOn() const { return (mask_ & LogWalksOn) != 0; }
  bool Shows(uint8_t severity) const { return severity < 16 && ((mask_ >> severity) & 1u) != 0; }

  // Passes the record's lines to line(const LogLine&), after a separator when `separator` (a
  // record before it showed lines); whether it shows any.
  template <class Messages, class Line>
  bool Record(const Messages& messages, bool separator, Line&& line) const {
    bool hasMatch = false;
    if ((mask_ & LogShowsEverySeverity) == LogShowsEverySeverity) {
      hasMatch = messages.begin() != messages.end();
    } else {
      for (const auto& m : messages)
        if (Shows(LogSeverity(m))) {
          hasMatch = true;
          break;
        }
    }
    if (!hasMatch) return false;
    if (separator) line(LogLine{LogLineKind::Separator, SevInfo, std::string_view(), std::string_view(LogSeparator)});
    bool first = true;
    for (const auto& m : messages) {
      const uint8_t severity = LogSeverity(m);
      if (first || Shows(severity))
        line(LogLine{first ? LogLineKind::Heading : LogLineKind::Message, severity, std::string_view(LogPrefix(severity)),
                     LogText(m)});
      first = false;
    }
    return true;
  }

 private:
  uint16_t mask_;
};

// Every chunk with a matching message is introduced by its first message (the chunk number
// line); the separator stands only between two shown groups.
std::vector<std::string> BuildLogLines(const tChunk* shown, uint16_t filterMask);
// The same lines one by one, as their prefix and their text, without keeping them.
using LogLineVisitor = std::function<void(std::string_view prefix, std::string_view text)>;
void VisitLogLines(const tChunk* shown, uint16_t filterMask, const LogLineVisitor& line);

}  // namespace quillet
