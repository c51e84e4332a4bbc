// The validators of the known chunk types, one source per family.
#pragma once
#include <cstdint>

namespace quillet {

class CheckContext;
class tChunk;

uint16_t ValidateIHDR(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatePLTE(CheckContext& ctx, tChunk& chunk);
uint16_t ValidateIDAT(CheckContext& ctx, tChunk& chunk);
uint16_t ValidateIEND(CheckContext& ctx, tChunk& chunk);
uint16_t ValidategAMA(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatesBIT(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatecHRM(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatetRNS(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatebKGD(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatehIST(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatetEXt(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatezTXt(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatepHYs(CheckContext& ctx, tChunk& chunk);
uint16_t ValidateoFFs(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatetIME(CheckContext& ctx, tChunk& chunk);

}  // namespace quillet
