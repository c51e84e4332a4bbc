// Stand-in for report/Report.h until it is in the tree: the same declarations, built on the
// command line's check and output (shim/ReportShim.cpp). Removed when report/ lands.
// Folder report/: the report of one check as plain values, built from the check run's report
// sink, and its renderings shared by every front end (the CLI's JSON object and text output,
// the Python package, the web page, diagnosis and repair). Layers: front ends -> report/ ->
// check/ -> validators/ + zlibcheck/ -> engine/ -> inflate/ (kestrane).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "engine/Chunk.h"   // Severity

namespace quillet {

enum class StopKind : uint8_t { None, CannotAccess, PrematureEnd, NotPng, Internal };

struct ReportMessage {
  Severity Sev;        // SevError..SevInfo
  std::string Code;    // stable message code, e.g. "crc-mismatch" (from the message catalogue)
  std::string Text;    // ISO-8859-1 bytes, exactly as the log shows them (no "Error: " prefix)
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
  std::vector<ReportMessage> Messages;
};

struct ReportPrompt { std::string Text; bool Answer; };

struct Report {
  std::string File;          // the name as given
  int64_t Size = -1;         // -1 when the file could not be opened
  std::string Date;          // last-write time, ISO 8601 with UTC offset; empty when unknown
  std::string ErrnoText;     // the system's reason when the file could not be read, else empty
  bool Png3 = false;         // checked in the PNG Third Edition mode
  std::vector<ReportChunk> Chunks;
  int64_t ErrorCount = 0;    // messages only (the stop is not counted)
  int64_t WarningCount = 0;
  StopKind Stop = StopKind::None;
  std::string StopText;      // e.g. "Premature EOF, or read error!", empty when none
  std::vector<ReportPrompt> Prompts;
  bool Ok() const { return ErrorCount == 0 && Stop == StopKind::None; }
  std::shared_ptr<const void> Run;  // the stand-in's finished check, which the renderings read
};

struct CheckOptions {
  bool Png3 = false;
  // How "Try to continue decoding?" is answered (true = yes, the CLI's default).
  bool ContinueAnswer = true;
};

// Checks a file by name, or bytes in memory (read in place, not copied; `name` is the report's
// File and a source in memory has no date). Never throws for a bad file: the stop says it.
Report CheckPathToReport(const std::string& path, const CheckOptions& options);
Report CheckBytesToReport(const std::string& name, const uint8_t* data, std::size_t size,
                          const CheckOptions& options);

// The CLI's JSON object for the report, exactly as `quillet-cli --json` prints it (one line,
// no newline at the end).
std::string ReportJson(const Report& report);
// The CLI's text output for the report (labels, blank line, log), `log` one of "complete",
// "errors", "warnings", "errors-warnings", "none", exactly as `quillet-cli --log=LOG` prints it
// with --color=never.
std::string ReportText(const Report& report, const std::string& log);

}  // namespace quillet
