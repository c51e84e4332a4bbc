#include "engine/CheckContext.h"
#include "validators/Validators.h"

namespace quillet {

uint16_t ValidatepHYs(CheckContext& ctx, tChunk& chunk) {
  ctx.CheckCrc(chunk);
  return SevInfo;
}

uint16_t ValidateoFFs(CheckContext& ctx, tChunk& chunk) {
  ctx.CheckCrc(chunk);
  return SevInfo;
}

uint16_t ValidatetIME(CheckContext& ctx, tChunk& chunk) {
  ctx.CheckCrc(chunk);
  return SevInfo;
}

}  // namespace quillet
