#include "engine/CheckContext.h"
#include "validators/Validators.h"

namespace quillet {

uint16_t ValidatetRNS(CheckContext& ctx, tChunk& chunk) {
  ctx.CheckCrc(chunk);
  return SevInfo;
}

uint16_t ValidatebKGD(CheckContext& ctx, tChunk& chunk) {
  ctx.CheckCrc(chunk);
  return SevInfo;
}

uint16_t ValidatehIST(CheckContext& ctx, tChunk& chunk) {
  ctx.CheckCrc(chunk);
  return SevInfo;
}

}  // namespace quillet
