// The facts of the check that diagnosis and repair read: per chunk its number, type, offset,
// CRC state and messages (severity and code), and how the check ended. The one place that
// runs the check for this folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet::repair {

struct FactMessage {
  uint8_t Severity = 3;  // 0 error .. 3 info
  std::string Code;      // stable message code, where the check gives one
  std::string Text;      // ISO-8859-1
};

struct FactChunk {
  int32_t Number = 0;
  std::string Type;
  int32_t Length = -1;
  int64_t Offset = 0;
  bool CrcOk = false;
  std::vector<FactMessage> Messages;
};

struct CheckFacts {
  std::vector<FactChunk> Chunks;
  int64_t ErrorCount = 0;
  int64_t WarningCount = 0;
  bool Stopped = false;
  std::string StopText;
  bool Ok() const { return ErrorCount == 0 && !Stopped; }
};

// The check of bytes in memory, every prompt answered "go on".
CheckFacts CheckBytes(const uint8_t* data, std::size_t size, bool png3 = false);

}  // namespace quillet::repair
