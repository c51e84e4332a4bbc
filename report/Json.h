// The pieces of the JSON object of one checked file, written once for every front end: the
// command line streams them while the check runs, ReportJson writes them from a report. The
// members are in the order the object has them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Chunk.h"

namespace quillet {

struct ReportChunk;

// A Latin-1 text as a JSON string (UTF-8; ", \ and the C0 controls escaped, \b \t \n \f \r by
// name, the others, DEL and the C1 controls as \u00xx), appended to `out`.
void AppendJsonString(std::string& out, std::string_view latin1);

// The members before the chunks and the opening of the chunk array: "file" (the name as JSON
// writes bytes that need not be UTF-8), "size" and "date" (null when `size` < 0, the date also
// when empty), and "mode" only for the PNG3 mode, so that classic output stays as it was.
std::string JsonHead(std::string_view file, int64_t size, std::string_view isoDate, bool png3);

// One chunk object. The record's file offset is that of its length field, eight bytes before its
// data; `ok` is false when its CRC fails or any message is an error.
void AppendJsonChunk(std::string& out, const tChunk& record, std::string_view contents);
void AppendJsonChunk(std::string& out, const ReportChunk& chunk);

// The closing of the chunk array, the counts, "fatal" (null when `fatalText` is null) and the
// opening of the prompt array; then each prompt (`first` for the first), then the end.
// `reason`: the system's reason why the file could not be read ("reason"), empty when none.
void AppendJsonTailHead(std::string& out, int64_t errors, int64_t warnings, const std::string* fatalText,
                        std::string_view reason = {});
void AppendJsonPrompt(std::string& out, bool first, std::string_view text, bool answer);
inline void AppendJsonTailEnd(std::string& out) { out += "]}"; }

// The catalogue's code of a message read from a message list. A message the list keeps by its
// kind (a line of the record's fields, a fixed text, a hinted copy) has the code of its kind and
// severity, looked up once per thread; a copied text is matched each time.
std::string_view CodeOfMessage(const Message& message);

}  // namespace quillet
