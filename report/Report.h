// The report of one check as plain values, and its renderings shared by every front end: the
// command line's JSON object and text output, the Python package, the web page, diagnosis and
// repair. Built from what the check run hands out; nothing here reads a window back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/CheckRun.h"  // StopKind
#include "engine/CheckContext.h"  // RegionalSettings
#include "engine/Chunk.h"  // Severity

namespace quillet {

struct ReportMessage {
  Severity Sev = SevInfo;  // SevError..SevInfo
  // What the check's message list knew of it: a quoted file line's kind, and the list's own kind
  // (0 for a copied text), by which the code of a recurring message is found once per thread.
  MessageHint Hint = MessageHint::None;
  uint8_t Kind = 0;
  // ISO-8859-1 bytes, exactly as the log shows them (no "Error: " prefix). They lie in the text
  // store of the chunk the message belongs to, valid while that chunk is.
  std::string_view Text;

  // The stable message code, e.g. "crc-mismatch". Looked up in the message catalogue when asked,
  // so that a report nobody renders with codes pays nothing for them.
  std::string_view Code() const;
};

struct ReportChunk {
  int32_t Number = 0;        // 1-based
  std::string Type;          // the four type bytes as they are in the file
  int32_t Length = -1;       // -1 when the header could not be read
  int64_t Offset = 0;        // file offset of the chunk's length field
  bool CrcOk = false;
  Severity Worst = SevInfo;  // the grid's worst-severity column (ignores the CRC by design)
  bool Ok = true;            // false when the CRC fails or any message is an error
  std::string Contents;      // the grid's contents text
  std::vector<ReportMessage> Messages;  // appended by AddMessage, which keeps their texts

  ReportChunk() = default;
  ReportChunk(const ReportChunk& other);
  ReportChunk& operator=(const ReportChunk& other);
  // Moves keep the store's block, and so every text where it is.
  ReportChunk(ReportChunk&&) noexcept = default;
  ReportChunk& operator=(ReportChunk&&) noexcept = default;

  // Appends a message, its text copied into the chunk's store.
  ReportMessage& AddMessage(Severity sev, std::string_view text, MessageHint hint = MessageHint::None,
                            uint8_t kind = 0);
  // Room for messages with `bytes` of text in all, ahead of adding them.
  void ReserveText(std::size_t bytes) { texts_.reserve(bytes); }

 private:
  // The texts of all messages, one after the other: one block for a chunk instead of one for
  // every message.
  std::vector<char> texts_;
  // Points the texts that lay in the store at `from` into the store as it is now.
  void Rebase(const char* from, std::size_t size);
};

struct ReportPrompt {
  std::string Text;
  bool Answer = true;
};

struct Report {
  std::string File;          // the name as given
  int64_t Size = -1;         // -1 when the file could not be opened
  std::string Date;          // last-write time, ISO 8601 with UTC offset; empty when unknown
  std::string DateText;      // the same as the date label shows it in the regional settings
  std::string ErrnoText;     // the system's reason when the file could not be read, else empty
  bool Png3 = false;         // checked in the PNG Third Edition mode
  std::vector<ReportChunk> Chunks;
  int64_t ErrorCount = 0;    // messages only (the stop is not counted)
  int64_t WarningCount = 0;
  StopKind Stop = StopKind::None;
  std::string StopText;      // e.g. "Premature EOF, or read error!", empty when none
  std::vector<ReportPrompt> Prompts;
  bool Ok() const { return ErrorCount == 0 && Stop == StopKind::None; }
};

struct CheckOptions {
  bool Png3 = false;
  // How "Try to continue decoding?" is answered (true = yes, the CLI's default).
  bool ContinueAnswer = true;
  // The decimal separator of message texts and the formats of the date text; the defaults
  // are '.', YYYY-MM-DD and hh:mm:ss.
  RegionalSettings Regional;
};

// Checks a file by name (a shortcut file is followed to its target, as both programs do), or
// bytes in memory (read in place, not copied; `name` is the report's File and a source in
// memory has no date). Never throws for a bad file: the stop says it.
Report CheckPathToReport(const std::string& path, const CheckOptions& options);
Report CheckBytesToReport(const std::string& name, const uint8_t* data, std::size_t size,
                          const CheckOptions& options);
// The same on a context the caller keeps: one context per thread serves check after check, so
// that a small file's check does not allocate and clear the context's buffers each time.
Report CheckPathToReport(CheckContext& ctx, const std::string& path, const CheckOptions& options);
Report CheckBytesToReport(CheckContext& ctx, const std::string& name, const uint8_t* data, std::size_t size,
                          const CheckOptions& options);

// The CLI's JSON object for the report, exactly as `quillet-cli --json` prints it (one line,
// no newline at the end).
std::string ReportJson(const Report& report);
// The CLI's text output for the report (labels, blank line, log), `log` one of "complete",
// "errors", "warnings", "errors-warnings", "none", exactly as `quillet-cli --log=LOG` prints it
// with --color=never. An unknown `log` is taken as "complete".
std::string ReportText(const Report& report, const std::string& log);

// The labels of the text output and the main window: the size, the error count (the stop
// counts as one more error) and the warning count (empty after a stop).
std::string SizeLabelText(const Report& report);
std::string ErrorsLabelText(const Report& report);
std::string WarningsLabelText(const Report& report);

// How the log filter reads a report's message.
inline uint8_t LogSeverity(const ReportMessage& m) { return m.Sev; }
inline std::string_view LogText(const ReportMessage& m) { return m.Text; }

}  // namespace quillet
