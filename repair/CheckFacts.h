// The facts of the check that diagnosis and repair read: the report of the check (chunks with
// their offsets, CRC states and messages with their codes, and how the check ended). The one
// place that runs the check for this folder.
#pragma once
#include <cstddef>
#include <cstdint>

#include "report/Report.h"

namespace quillet::repair {

using CheckFacts = quillet::Report;

// The check of bytes in memory, every prompt answered "go on".
CheckFacts CheckBytes(const uint8_t* data, std::size_t size, bool png3 = false);

}  // namespace quillet::repair
