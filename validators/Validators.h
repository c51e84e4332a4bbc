// The validators of the known chunk types, one source per family.
#pragma once
#include <cstdint>

#include "engine/Chunk.h"

namespace quillet {

class CheckContext;
class tChunk;

Verdict ValidateIHDR(CheckContext& ctx, tChunk& chunk);
Verdict ValidatePLTE(CheckContext& ctx, tChunk& chunk);
Verdict ValidateIDAT(CheckContext& ctx, tChunk& chunk);
Verdict ValidateIEND(CheckContext& ctx, tChunk& chunk);
Verdict ValidategAMA(CheckContext& ctx, tChunk& chunk);
Verdict ValidatesBIT(CheckContext& ctx, tChunk& chunk);
Verdict ValidatecHRM(CheckContext& ctx, tChunk& chunk);
Verdict ValidatetRNS(CheckContext& ctx, tChunk& chunk);
Verdict ValidatebKGD(CheckContext& ctx, tChunk& chunk);
Verdict ValidatehIST(CheckContext& ctx, tChunk& chunk);
Verdict ValidatetEXt(CheckContext& ctx, tChunk& chunk);
Verdict ValidatezTXt(CheckContext& ctx, tChunk& chunk);
Verdict ValidatepHYs(CheckContext& ctx, tChunk& chunk);
Verdict ValidateoFFs(CheckContext& ctx, tChunk& chunk);
Verdict ValidatetIME(CheckContext& ctx, tChunk& chunk);

}  // namespace quillet
