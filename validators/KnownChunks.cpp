#include "validators/KnownChunks.h"

#include <cstring>

#include "engine/CheckContext.h"

namespace quillet {

int FindKnownChunk(const uint8_t type[4], bool png3) {
  for (std::size_t i = 0; i < KnownChunkTable.size(); ++i) {
    const KnownChunk& entry = KnownChunkTable[i];
    if ((png3 || !entry.Png3Only) && std::memcmp(entry.Name.data(), type, 4) == 0) return static_cast<int>(i);
  }
  return -1;
}

void FinishWalk(CheckContext& ctx) {
  // In the Third Edition mode a run that the file's end closes is reported too (the classic
  // check reports a run only when a known chunk follows it).
  CheckState& st = ctx.State;
  if (ctx.Png3 && st.OpenRun >= 0) {
    const RunEnd hook = KnownChunkTable[static_cast<std::size_t>(st.OpenRun)].EndOfRun;
    st.OpenRun = -1;
    hook(ctx);
  }
  RunEnd done[KnownChunkTable.size()] = {};
  std::size_t count = 0;
  for (std::size_t i = 0; i < KnownChunkTable.size(); ++i) {
    const RunEnd hook = KnownChunkTable[i].EndOfWalk;
    if (hook == nullptr || !ctx.State.Seen[i]) continue;
    bool ran = false;
    for (std::size_t k = 0; k < count; ++k) ran = ran || done[k] == hook;
    if (ran) continue;
    done[count++] = hook;
    hook(ctx);
  }
}

}  // namespace quillet
