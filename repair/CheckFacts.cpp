/*
 * Wraps the in-memory check for the repair code, with one fixed file label.
 */
#include "repair/CheckFacts.h"

namespace quillet::repair {

CheckFacts CheckBytes(const uint8_t* data, std::size_t size, bool png3) {
  CheckOptions options;
  options.Png3 = png3;
  return CheckBytesToReport("input.png", data, size, options);
}

}  // namespace quillet::repair
