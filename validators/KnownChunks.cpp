#include "validators/KnownChunks.h"

#include <cstring>

#include "engine/CheckContext.h"

namespace quillet {

namespace {

constexpr uint32_t TypeKey(const char* name) {
  return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}

// The known types by their four bytes as a big-endian number, open addressing with linear
// probing: slot = the key's multiplicative hash, then the slots after it. An entry byte is the
// table index plus one; 0 ends a probe. 128 slots for at most 48 types keep probes short.
constexpr std::size_t kSlotBits = 7;
struct TypeSlot {
  uint32_t Key = 0;
  uint8_t Entry = 0;
};
constexpr std::size_t SlotOf(uint32_t key) { return static_cast<std::size_t>((key * 0x9E3779B1u) >> (32 - kSlotBits)); }

constexpr auto kTypeSlots = [] {
  static_assert(KnownChunkTable.size() < (std::size_t{1} << kSlotBits) / 2);
  std::array<TypeSlot, std::size_t{1} << kSlotBits> slots{};
  for (std::size_t i = 0; i < KnownChunkTable.size(); ++i) {
    const uint32_t key = TypeKey(KnownChunkTable[i].Name.data());
    std::size_t at = SlotOf(key);
    while (slots[at].Entry != 0) {
      if (slots[at].Key == key) throw "a chunk type is in the table twice";
      at = (at + 1) % slots.size();
    }
    slots[at] = TypeSlot{key, static_cast<uint8_t>(i + 1)};
  }
  return slots;
}();

}  // namespace

int FindKnownChunk(const uint8_t type[4], bool png3) {
  const uint32_t key = uint32_t{type[0]} << 24 | uint32_t{type[1]} << 16 | uint32_t{type[2]} << 8 | uint32_t{type[3]};
  for (std::size_t at = SlotOf(key); kTypeSlots[at].Entry != 0; at = (at + 1) % kTypeSlots.size()) {
    if (kTypeSlots[at].Key != key) continue;
    const std::size_t entry = kTypeSlots[at].Entry - 1u;
    return png3 || !KnownChunkTable[entry].Png3Only ? static_cast<int>(entry) : -1;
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
