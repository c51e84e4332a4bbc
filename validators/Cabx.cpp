// caBX (PNG Third Edition mode; Content Credentials, in the draft of the next edition): one C2PA
// manifest store as a JUMBF superbox (ISO/IEC 19566-5). A box is LBox (4 bytes, its whole size;
// 1: an 8-byte XLBox follows the type; 0: to the end of what holds it), TBox (4 bytes), payload.
// A superbox ("jumb") begins with its description box ("jumd": a 16-byte content type, a toggles
// byte, then, with toggle 0x02, a zero-terminated UTF-8 label; with 0x04 a 4-byte id; with 0x08 a
// 32-byte hash; with 0x10 a private box). Assertions are superboxes in the manifest's assertion
// store; the data-hash assertion ("c2pa.hash.data") holds a CBOR map with the SHA-256 of the file
// outside its excluded byte ranges, which the caBX chunk itself lies in.
//
// Checked: the box structure, the superboxes' description boxes and labels, and the data hash of
// the active (last) manifest against the file. The claim's signature and its certificates need a
// trust list and are not examined; the output says so.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "engine/Sha256.h"
#include "validators/ChunkData.h"
#include "validators/Validators.h"

namespace quillet {

namespace {

// What the check reads of the chunk: a manifest store is kilobytes; a thumbnail inside it may be
// megabytes.
constexpr std::size_t kMaxStore = std::size_t{64} << 20;
constexpr int kMaxDepth = 16;  // superboxes within superboxes
constexpr std::size_t kDescriptionFixed = 17;  // content type and toggles
constexpr uint8_t kToggleLabel = 0x02, kToggleId = 0x04, kToggleHash = 0x08;

constexpr std::size_t kMaxBoxes = 100000;
// The data hash map is a few hundred bytes; its nesting is checked before it is parsed, since
// the CBOR reader recurses once per level.
constexpr std::size_t kMaxHashMap = std::size_t{1} << 20;
constexpr std::size_t kMaxCborDepth = 32;

// Whether `data` is one CBOR item (RFC 8949) nested at most kMaxCborDepth deep, walked without
// recursion: each open array, map, tag or indefinite string counts the items it still expects
// (-1: until a break).
bool CborShapeFits(std::string_view data) {
  std::vector<int64_t> open;
  std::size_t at = 0;
  bool done = false;
  while (!done) {
    if (at >= data.size()) return false;
    const uint8_t initial = ByteAt(data, at++);
    const int major = initial >> 5, info = initial & 31;
    auto value = static_cast<uint64_t>(info);
    if (info >= 24 && info <= 27) {
      const std::size_t size = std::size_t{1} << (info - 24);
      if (data.size() - at < size) return false;
      value = 0;
      for (std::size_t i = 0; i < size; ++i) value = value << 8 | ByteAt(data, at++);
    } else if (info >= 28 && info <= 30) {
      return false;
    }
    bool item = true;  // a whole item ended here
    if (info == 31) {
      if (major == 7) {  // break: ends the innermost indefinite container
        if (open.empty() || open.back() != -1) return false;
        open.pop_back();
      } else if (major >= 2 && major <= 5) {
        open.push_back(-1);
        item = false;
      } else {
        return false;
      }
    } else if (major == 2 || major == 3) {
      if (data.size() - at < value) return false;
      at += static_cast<std::size_t>(value);
    } else if (major == 4 || major == 5) {
      const uint64_t items = major == 5 ? value * 2 : value;
      if (value > data.size() || items > data.size()) return false;  // each item takes a byte
      if (items > 0) {
        open.push_back(static_cast<int64_t>(items));
        item = false;
      }
    } else if (major == 6) {
      open.push_back(1);  // a tag: one item follows
      item = false;
    }
    if (open.size() > kMaxCborDepth) return false;
    if (!item) continue;
    while (!open.empty() && open.back() > 0 && --open.back() == 0) open.pop_back();
    done = open.empty();
  }
  return at == data.size();
}

struct Box {
  std::string Type;
  std::size_t Payload = 0;  // offset of the payload in the store
  std::size_t Size = 0;     // payload bytes
  // A superbox: its label, and its boxes after the description box.
  bool Super = false;
  std::string Label;
  std::vector<Box> Children;
};

class BoxReader {
 public:
  BoxReader(std::string_view store) : store_(store) {}

  // The boxes in [begin, end); false (with `fault` set) at the first one that does not fit.
  bool Read(std::size_t begin, std::size_t end, std::vector<Box>& boxes, int depth) {
    std::size_t at = begin;
    while (at < end) {
      if (end - at < 8) return Fail(at, "a box header needs 8 bytes");
      uint64_t length = Be32At(store_, at);
      std::string type(store_.substr(at + 4, 4));
      std::size_t header = 8;
      if (length == 1) {
        if (end - at < 16) return Fail(at, "the 8-byte length does not fit");
        length = (uint64_t{Be32At(store_, at + 8)} << 32) | Be32At(store_, at + 12);
        header = 16;
      } else if (length == 0) {
        length = end - at;  // to the end of what holds it
      }
      if (length < header) return Fail(at, Join("box \"", ShownLatin1(type), "\" is shorter than its header").String());
      if (length > end - at)
        return Fail(at, Join("box \"", ShownLatin1(type), "\" of ", static_cast<int64_t>(length),
                             " bytes does not fit in the ", static_cast<int64_t>(end - at), " bytes left").String());
      if (++count_ > kMaxBoxes) return Fail(at, "more boxes than this check reads");
      Box box;
      box.Type = type;
      box.Payload = at + header;
      box.Size = static_cast<std::size_t>(length) - header;
      if (type == "jumb" && !ReadSuper(box, depth)) return false;
      boxes.push_back(std::move(box));
      at += static_cast<std::size_t>(length);
    }
    return true;
  }

  std::string Fault;

 private:
  bool Fail(std::size_t at, const std::string& what) {
    Fault = Join("JUMBF box structure broken at byte ", static_cast<int64_t>(at), " of the chunk data: ", what, ".").String();
    return false;
  }

  bool ReadSuper(Box& box, int depth) {
    if (depth >= kMaxDepth) return Fail(box.Payload, "superboxes nested too deep");
    box.Super = true;
    std::vector<Box> inner;
    if (!Read(box.Payload, box.Payload + box.Size, inner, depth + 1)) return false;
    if (inner.empty() || inner.front().Type != "jumd")
      return Fail(box.Payload, "a superbox must begin with its description box (jumd)");
    const Box& d = inner.front();
    if (d.Size < kDescriptionFixed) return Fail(d.Payload, "the description box is shorter than 17 bytes");
    const uint8_t toggles = ByteAt(store_, d.Payload + 16);
    std::size_t at = d.Payload + kDescriptionFixed;
    const std::size_t end = d.Payload + d.Size;
    if ((toggles & kToggleLabel) == 0) return Fail(d.Payload, "the description box has no label");
    const std::size_t zero = store_.find('\0', at);
    if (zero == std::string_view::npos || zero >= end) return Fail(at, "the description box's label is not terminated");
    box.Label = std::string(store_.substr(at, zero - at));
    at = zero + 1;
    if ((toggles & kToggleId) != 0) at += 4;
    if ((toggles & kToggleHash) != 0) at += 32;
    if (at > end) return Fail(d.Payload, "the description box is shorter than its toggles say");
    inner.erase(inner.begin());
    box.Children = std::move(inner);
    return true;
  }

  std::string_view store_;
  std::size_t count_ = 0;
};

const Box* FindLabel(const std::vector<Box>& boxes, std::string_view prefix) {
  for (const Box& b : boxes)
    if (b.Super && b.Label.compare(0, prefix.size(), prefix) == 0) return &b;
  return nullptr;
}

// The data-hash assertion of a manifest: its CBOR map, when the manifest has one.
const Box* DataHashContent(const Box& manifest) {
  const Box* assertions = FindLabel(manifest.Children, "c2pa.assertions");
  if (assertions == nullptr) return nullptr;
  const Box* hash = FindLabel(assertions->Children, "c2pa.hash.data");
  if (hash == nullptr) return nullptr;
  for (const Box& b : hash->Children)
    if (b.Type == "cbor") return &b;
  return nullptr;
}

struct Range {
  int64_t Start, Length;
};

// SHA-256 of the file outside `exclusions` (sorted, within the file); false when a read failed.
bool HashOutside(CheckContext& ctx, std::vector<Range> exclusions, Sha256Digest& digest) {
  std::sort(exclusions.begin(), exclusions.end(), [](const Range& a, const Range& b) { return a.Start < b.Start; });
  Sha256 sha;
  int64_t at = 0;
  auto take = [&](int64_t until) {
    while (at < until) {
      const auto count = static_cast<std::size_t>(std::min<int64_t>(until - at, ReadBufferSize));
      ctx.CheckedFile.Seek(at);
      if (ctx.CheckedFile.Read(ctx.ReadBuffer.data(), count) != count) return false;
      sha.Update(ctx.ReadBuffer.data(), count);
      at += static_cast<int64_t>(count);
    }
    return true;
  };
  for (const Range& r : exclusions) {
    if (!take(std::max(at, r.Start))) return false;
    at = std::max(at, r.Start + r.Length);
  }
  if (!take(ctx.FileSize)) return false;
  digest = sha.Final();
  return true;
}

// The data hash against the file; the messages go on the chunk.
void CheckDataHash(CheckContext& ctx, tChunk& chunk, Verdict& result, std::string_view cbor) {
  nlohmann::json map;
  if (cbor.size() > kMaxHashMap || !CborShapeFits(cbor)) {
    ctx.AddMessage(result, SevError, "The data hash assertion is not valid CBOR.", chunk);
    return;
  }
  try {
    map = nlohmann::json::from_cbor(cbor.begin(), cbor.end());
  } catch (const nlohmann::json::exception&) {
    ctx.AddMessage(result, SevError, "The data hash assertion is not valid CBOR.", chunk);
    return;
  }
  const auto hash = map.find("hash");
  if (!map.is_object() || hash == map.end() || !hash->is_binary()) {
    ctx.AddMessage(result, SevError, "The data hash assertion has no hash.", chunk);
    return;
  }
  const auto alg = map.find("alg");
  const std::string algorithm = alg != map.end() && alg->is_string() ? alg->get<std::string>() : "sha256";
  if (algorithm != "sha256") {
    ctx.AddMessage(result, SevNotice, Join("Data hash with algorithm \"", ShownLatin1(algorithm), "\": not checked."), chunk);
    return;
  }
  std::vector<Range> exclusions;
  const auto list = map.find("exclusions");
  if (list != map.end() && list->is_array())
    for (const auto& e : *list) {
      const auto start = e.find("start"), length = e.find("length");
      if (!e.is_object() || start == e.end() || length == e.end() || !start->is_number_unsigned() ||
          !length->is_number_unsigned()) {
        ctx.AddMessage(result, SevError, "A data hash exclusion lacks its start or length.", chunk);
        return;
      }
      const uint64_t s = start->get<uint64_t>(), n = length->get<uint64_t>();
      if (s > static_cast<uint64_t>(ctx.FileSize) || n > static_cast<uint64_t>(ctx.FileSize) - s) {
        ctx.AddMessage(result, SevError,
                       Join("A data hash exclusion (", static_cast<int64_t>(std::min<uint64_t>(s, INT64_MAX)), ", ",
                            static_cast<int64_t>(std::min<uint64_t>(n, INT64_MAX)), " bytes) lies outside the file."),
                       chunk);
        return;
      }
      exclusions.push_back({static_cast<int64_t>(s), static_cast<int64_t>(n)});
    }
  ctx.AddMessage(result, SevInfo,
                 Join("data hash: SHA-256 of the file outside ", static_cast<int64_t>(exclusions.size()),
                      exclusions.size() == 1 ? " excluded range" : " excluded ranges"),
                 chunk);
  const std::vector<uint8_t>& stored = hash->get_binary();
  Sha256Digest digest{};
  const int64_t position = ctx.CheckedFile.Position();
  const bool read = HashOutside(ctx, exclusions, digest);
  ctx.CheckedFile.Seek(position);
  if (!read) {
    ctx.AddMessage(result, SevError, "The file could not be read for its data hash.", chunk);
  } else if (stored.size() == digest.size() && std::equal(stored.begin(), stored.end(), digest.begin())) {
    ctx.AddMessage(result, SevInfo, "The data hash matches the file.", chunk);
  } else {
    ctx.AddMessage(result, SevError, "The data hash does not match the file: the image changed after it was signed.",
                   chunk);
  }
}

}  // namespace

Verdict ValidatecaBX(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  std::string store;
  if (!ReadChunkData(ctx, chunk, store, kMaxStore)) return StopValue;
  if (static_cast<std::size_t>(chunk.Length) > kMaxStore) {
    ctx.AddMessage(result, SevNotice, Join("Content Credentials of ", chunk.Length, " bytes: only the first ",
                                           static_cast<int64_t>(kMaxStore), " are examined."),
                   chunk);
  } else {
    BoxReader reader(store);
    std::vector<Box> top;
    if (!reader.Read(0, store.size(), top, 0)) {
      ctx.AddMessage(result, SevError, reader.Fault, chunk);
    } else if (top.size() != 1 || !top.front().Super) {
      ctx.AddMessage(result, SevError, "The chunk data must be one JUMBF superbox (jumb), the C2PA manifest store.", chunk);
    } else {
      const Box& manifestStore = top.front();
      ctx.AddMessage(result, SevInfo, Join("manifest store: \"", ShownLatin1(manifestStore.Label), "\""), chunk);
      if (manifestStore.Label != "c2pa")
        ctx.AddMessage(result, SevError, "The manifest store's label must be \"c2pa\".", chunk);
      std::vector<const Box*> manifests;
      for (const Box& b : manifestStore.Children)
        if (b.Super) manifests.push_back(&b);
      ctx.AddMessage(result, SevInfo, Join("manifests: ", static_cast<int64_t>(manifests.size())), chunk);
      if (manifests.empty()) {
        ctx.AddMessage(result, SevError, "The manifest store holds no manifest.", chunk);
      } else {
        // The active manifest is the last one; its data hash binds the file.
        const Box& active = *manifests.back();
        ctx.AddMessage(result, SevInfo, Join("active manifest: \"", ShownLatin1(active.Label), "\""), chunk);
        if (const Box* content = DataHashContent(active))
          CheckDataHash(ctx, chunk, result, std::string_view(store).substr(content->Payload, content->Size));
        else
          ctx.AddMessage(result, SevNotice, "The active manifest has no data hash assertion: no binding to check.", chunk);
      }
    }
  }
  ctx.AddMessage(result, SevInfo, "Claim signature and certificates: not verified (out of scope).", chunk);
  ctx.CheckCrc(chunk);
  return result;
}

}  // namespace quillet
