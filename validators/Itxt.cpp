#include "engine/CheckContext.h"
#include "validators/Validators.h"
namespace quillet {
uint16_t ValidateiTXt(CheckContext& ctx, tChunk& chunk) { ctx.CheckCrc(chunk); return SevInfo; }
}
