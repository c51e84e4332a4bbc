// The lines of a log view: the messages of one chunk, or of every chunk from it on, filtered by
// severity. Shared by the desktop log window and the command-line front end.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class tChunk;

// Filter mask: bit s (0-3) shows messages of severity s; bit 4 walks on to all later chunks.
constexpr uint16_t MaskChunkDetails = 15;
constexpr uint16_t MaskCompleteLog = 31;
constexpr uint16_t MaskErrorsOnly = 17;
constexpr uint16_t MaskWarningsOnly = 18;
constexpr uint16_t MaskErrorsWarnings = 19;

inline constexpr const char* LogSeparator = "------------------";

// "Error: " for errors, "Warning: " for warnings, nothing otherwise.
const char* LogPrefix(uint8_t severity);

// Every chunk with a matching message is introduced by its first message (the chunk number
// line); the separator stands only between two shown groups.
std::vector<std::string> BuildLogLines(const tChunk* shown, uint16_t filterMask);
// The same lines one by one, as their prefix and their text, without keeping them.
using LogLineVisitor = std::function<void(std::string_view prefix, std::string_view text)>;
void VisitLogLines(const tChunk* shown, uint16_t filterMask, const LogLineVisitor& line);

}  // namespace quillet
