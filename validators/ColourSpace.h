// The rules between the chunks that say which colour space the samples are in (cICP, iCCP, sRGB,
// and gAMA with cHRM, in that order of precedence), used by their validators and, for the rules
// on which chunks are present at all, by the first IDAT chunk.
#pragma once
#include <cstdint>

#include "engine/Chunk.h"

namespace quillet {

class CheckContext;
class tChunk;

// gAMA and cHRM after an sRGB chunk: sRGB fixes their values. Called by the gAMA and cHRM
// validators in the PNG Third Edition mode once they have stored what they read.
void CheckGammaAgainstSrgb(CheckContext& ctx, tChunk& chunk, Verdict& result);
void CheckChromaticitiesAgainstSrgb(CheckContext& ctx, tChunk& chunk, Verdict& result);

// At the first IDAT chunk, when every colour chunk has had its place: iCCP together with sRGB
// (without cICP) and mDCV without cICP. Judged once per file.
void CheckColourChunksAtImageData(CheckContext& ctx, tChunk& chunk, Verdict& result);

// The second of iCCP and sRGB, whichever it is: the record the rule between them reports on.
// `otherSeen`: the other one of the pair came before.
void NoteColourPair(CheckContext& ctx, tChunk& chunk, bool otherSeen);

// The rank of a colour chunk in the precedence order (0 cICP, 1 iCCP, 2 sRGB): adds an info that
// names the earlier chunks this one overrides, or the earlier one that overrides it.
void NotePrecedence(CheckContext& ctx, tChunk& chunk, Verdict& result, int rank);

}  // namespace quillet
