#include "engine/CheckContext.h"
#include "validators/Validators.h"

namespace quillet {

uint16_t ValidatecHRM(CheckContext& ctx, tChunk& chunk) {
  ctx.CheckCrc(chunk);
  return SevInfo;
}

}  // namespace quillet
