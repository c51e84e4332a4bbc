#include "engine/CheckContext.h"
#include "validators/Validators.h"

namespace quillet {

uint16_t ValidatePLTE(CheckContext& ctx, tChunk& chunk) {
  ctx.CheckCrc(chunk);
  return SevInfo;
}

}  // namespace quillet
