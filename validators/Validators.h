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

// PNG Third Edition mode.
Verdict ValidateacTL(CheckContext& ctx, tChunk& chunk);
Verdict ValidatefcTL(CheckContext& ctx, tChunk& chunk);
Verdict ValidatefdAT(CheckContext& ctx, tChunk& chunk);
// At the end of the walk: the last frame's data and num_frames against the fcTL chunks.
void FinishAnimation(CheckContext& ctx);
// At the first IDAT chunk: an fcTL chunk that came before any acTL is stray unless an acTL
// chunk has come since.
void JudgeEarlyFrameControl(CheckContext& ctx);
Verdict ValidateiCCP(CheckContext& ctx, tChunk& chunk);
Verdict ValidatesRGB(CheckContext& ctx, tChunk& chunk);
Verdict ValidatecICP(CheckContext& ctx, tChunk& chunk);
Verdict ValidatemDCV(CheckContext& ctx, tChunk& chunk);  // also the draft name mDCv
Verdict ValidatecLLI(CheckContext& ctx, tChunk& chunk);  // also the draft name cLLi
Verdict ValidateiTXt(CheckContext& ctx, tChunk& chunk);
Verdict ValidateeXIf(CheckContext& ctx, tChunk& chunk);
Verdict ValidatesPLT(CheckContext& ctx, tChunk& chunk);
Verdict ValidatesCAL(CheckContext& ctx, tChunk& chunk);
Verdict ValidatepCAL(CheckContext& ctx, tChunk& chunk);
Verdict ValidatesTER(CheckContext& ctx, tChunk& chunk);
Verdict ValidategIFg(CheckContext& ctx, tChunk& chunk);
Verdict ValidategIFx(CheckContext& ctx, tChunk& chunk);
Verdict ValidategIFt(CheckContext& ctx, tChunk& chunk);
Verdict ValidatedSIG(CheckContext& ctx, tChunk& chunk);
Verdict ValidatefRAc(CheckContext& ctx, tChunk& chunk);
Verdict ValidateiDOT(CheckContext& ctx, tChunk& chunk);
Verdict ValidatecaBX(CheckContext& ctx, tChunk& chunk);
// At the end of the walk: the iDOT offsets against the image data's chunks, and each segment
// decoded on its own.
void FinishIdot(CheckContext& ctx);

}  // namespace quillet
