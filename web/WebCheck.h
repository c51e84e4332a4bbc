// The check as the page uses it: the report of bytes in memory and the CLI's JSON object of it.
// Until the report library is part of the build, this file gives the same shape on top of the
// check run; the binding sees only these names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if __has_include("report/Report.h")
#include "report/Report.h"
#define QUILLET_WEB_HAS_REPORT 1
#else
#include "engine/Chunk.h"

namespace quillet {

enum class StopKind : uint8_t { None, CannotAccess, PrematureEnd, NotPng, Internal };

struct ReportMessage {
  Severity Sev;
  std::string Code;
  std::string Text;
};

struct ReportChunk {
  int32_t Number = 0;
  std::string Type;
  int32_t Length = -1;
  int64_t Offset = 0;
  bool CrcOk = false;
  Severity Worst = SevInfo;
  bool Ok = true;
  std::string Contents;
  std::vector<ReportMessage> Messages;
};

struct ReportPrompt {
  std::string Text;
  bool Answer;
};

struct Report {
  std::string File;
  int64_t Size = -1;
  std::string Date;
  std::string ErrnoText;
  bool Png3 = false;
  std::vector<ReportChunk> Chunks;
  int64_t ErrorCount = 0;
  int64_t WarningCount = 0;
  StopKind Stop = StopKind::None;
  std::string StopText;
  std::vector<ReportPrompt> Prompts;
  bool Ok() const { return ErrorCount == 0 && Stop == StopKind::None; }
};

struct CheckOptions {
  bool Png3 = false;
  bool ContinueAnswer = true;
};

Report CheckBytesToReport(const std::string& name, const uint8_t* data, std::size_t size,
                          const CheckOptions& options);
std::string ReportJson(const Report& report);

}  // namespace quillet
#endif
