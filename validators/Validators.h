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

// PNG Third Edition mode.
uint16_t ValidateiCCP(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatesRGB(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatecICP(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatemDCV(CheckContext& ctx, tChunk& chunk);  // also the draft name mDCv
uint16_t ValidatecLLI(CheckContext& ctx, tChunk& chunk);  // also the draft name cLLi
uint16_t ValidateiTXt(CheckContext& ctx, tChunk& chunk);
uint16_t ValidateeXIf(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatesPLT(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatesCAL(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatepCAL(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatesTER(CheckContext& ctx, tChunk& chunk);
uint16_t ValidategIFg(CheckContext& ctx, tChunk& chunk);
uint16_t ValidategIFx(CheckContext& ctx, tChunk& chunk);
uint16_t ValidategIFt(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatedSIG(CheckContext& ctx, tChunk& chunk);
uint16_t ValidatefRAc(CheckContext& ctx, tChunk& chunk);

}  // namespace quillet
