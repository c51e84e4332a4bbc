#include "engine/CheckContext.h"
#include "validators/Validators.h"

namespace quillet {

uint16_t ValidategAMA(CheckContext& ctx, tChunk& chunk) {
  ctx.CheckCrc(chunk);
  return SevInfo;
}

uint16_t ValidatesBIT(CheckContext& ctx, tChunk& chunk) {
  ctx.CheckCrc(chunk);
  return SevInfo;
}

}  // namespace quillet
