#include "engine/CheckContext.h"
#include "validators/Validators.h"
namespace quillet {
uint16_t ValidateiCCP(CheckContext& ctx, tChunk& chunk) { ctx.CheckCrc(chunk); return SevInfo; }
}
