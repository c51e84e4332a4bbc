/*
 * Drives the inflate library over one stream in two ways: Run lets the library pull input and push
 * output through callbacks on a control record, while RunBuffer hands it the whole input in
 * memory. Both reset the state with Begin, and the callbacks then set failure_, stopped_ and
 * capReached_, which are turned into an exception or a result code once the library has returned.
 * The Report functions only read what the run left behind, so they come after it.
 */
#include "zlibcheck/InflateRun.h"

#include <algorithm>
#include <cstring>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "kestrane.h"

namespace quillet {

namespace {

constexpr uint16_t kInBufSize = InflateRun::ReadSize;
constexpr uint16_t kWindowSize = 32768;
// What the write callback returns to stop the decoder (a failure or the cap); no INFL_ code.
constexpr uint16_t kStopped = 0xFFFF;

// The record leads to its context, so ActiveInflate must point to the running object for as long
// as the library can call back.
InflateRun& RunOf(INFL_RECORD* record) { return *CheckContext::FromInflateRecord(record).State.ActiveInflate; }

}  // namespace

uint16_t InflateRun::ReadProc(INFL_RECORD* record) noexcept {
  InflateRun& run = RunOf(record);
  // After a held exception each further call looks like the end of the input, so the first failure
  // is the one kept.
  if (run.failure_) return 0;
  try {
    return run.Read(record->InData, record->InCount);
  } catch (...) {
    run.failure_ = std::current_exception();
    return 0;
  }
}

uint16_t InflateRun::WriteProc(INFL_RECORD* record) noexcept {
  InflateRun& run = RunOf(record);
  if (run.failure_) return kStopped;
  uint16_t count = record->OutCount;
  // With Cap 100, size_ 90 and count 20, only 10 bytes are summed and written. Output that ends
  // exactly at the cap does not set capReached_. The difference is below count here, so it fits 16
  // bits.
  if (run.Cap > 0 && run.size_ + count > run.Cap) {
    count = static_cast<uint16_t>(run.Cap - run.size_);
    run.capReached_ = true;
  }
  // Sum and size are updated before Write, so they include a block at which Write asks to stop.
  run.adler_ = AdlerUpdate(run.adler_, record->OutData, count);
  run.size_ += count;
  try {
    if (count != 0 && !run.Write(record->OutData, count)) run.stopped_ = true;
  } catch (...) {
    run.failure_ = std::current_exception();
    return kStopped;
  }
  return run.capReached_ || run.stopped_ ? kStopped : 0;
}

uint16_t InflateRun::OutputProc(void* user, const uint8_t* data, std::size_t count) noexcept {
  auto& run = *static_cast<InflateRun*>(user);
  if (run.failure_) return kStopped;
  // The cap is not looked at here, and the sum is left to the library; only the size is counted.
  run.size_ += static_cast<int64_t>(count);
  try {
    // Write takes what one window flush holds at most.
    while (count != 0) {
      // A run of 70000 bytes reaches Write as 32768, 32768 and 4464.
      const auto piece = static_cast<uint16_t>(std::min<std::size_t>(count, kWindowSize));
      if (!run.Write(data, piece)) {
        run.stopped_ = true;
        return kStopped;
      }
      data += piece;
      count -= piece;
    }
  } catch (...) {
    run.failure_ = std::current_exception();
    return kStopped;
  }
  return 0;
}

void InflateRun::Begin() {
  adler_ = AdlerStart;
  size_ = 0;
  capReached_ = false;
  stopped_ = false;
  failure_ = nullptr;
}

uint64_t InflateRun::RunBuffer(const Buffer& buffer) {
  Begin();
  INFL_BUFFER job{};
  job.Data = buffer.Data;
  job.Size = buffer.Size;
  job.Output = OutputProc;
  job.User = this;
  job.InBufSize = kInBufSize;
  job.Threads = buffer.Threads;
  job.PieceSize = buffer.PieceSize;
  job.Starts = buffer.Starts;
  job.StartCount = buffer.StartCount;
  // The library sums the output where it decodes it, on its threads.
  job.Flags = buffer.Flags | INFL_BUFFER_SUM;
  job.SumProc = [](uint32_t value, const uint8_t* data, std::size_t count) noexcept { return AdlerUpdate(value, data, count); };
  job.JoinProc = AdlerJoin;
  job.Sum = AdlerStart;
  code_ = INFL_DECODEBUFFER(&job);
  adler_ = job.Sum;
  if (failure_) std::rethrow_exception(failure_);
  // A stop that Write asked for is no decoding error, so the library's code for it is replaced.
  if (stopped_) code_ = INFL_OK;
  LeftOver = job.InCount;
  std::memcpy(LeftBytes, job.Left, 4);
  return job.Fetched;
}

void InflateRun::Run() {
  CheckState& st = ctx_.State;
  INFL_RECORD* record = ctx_.InflateRecord();
  std::memset(record, 0, ctx_.InflateRecordSize());
  record->ReadProc = ReadProc;
  record->WriteProc = WriteProc;
  record->InBufSize = kInBufSize;
  record->WindowSize = kWindowSize;
  Begin();

  // The former pointer is put back before the rethrow below, so an exception leaves no pointer to
  // this run behind.
  InflateRun* const outer = st.ActiveInflate;
  st.ActiveInflate = this;
  code_ = INFL_READDATA(record);
  st.ActiveInflate = outer;
  if (failure_) std::rethrow_exception(failure_);
  if (capReached_ || stopped_) code_ = INFL_OK;

  LeftOver = record->InCount;
  // The library leaves the first left-over bytes in the InData field itself.
  std::memcpy(LeftBytes, &record->InData, 4);
  // The field held data bytes, not an address, and must not be taken for a pointer later.
  record->InData = nullptr;
}

void InflateRun::ReportCap() {
  Report(SevError, Join("The ", What, " decompresses to more than ", Cap, " bytes, the limit of this check; the rest is not examined."));
}

void InflateRun::ReportResult(int32_t allowance) {
  // The cap is tested first because Run has set code_ to INFL_OK for it. With an allowance of 4, a
  // LeftOver of 4 is a success and 6 is reported as 2 bytes.
  if (capReached_) {
    ReportCap();
  } else if (code_ != INFL_OK) {
    Report(SevError, Join("Inflate: invalid data (errorcode ", code_, ")."));
  } else if (LeftOver <= allowance) {
    Report(SevInfo, "inflate successful");
  } else if (TrailingIsWarning) {
    Report(SevInfo, "inflate successful");
    Report(SevWarning, Join(LeftOver - allowance, " bytes after the end of the compressed data."));
  } else {
    Report(SevError, Join("Inflate: invalid data (", LeftOver - allowance, " bytes left)."));
  }
}

void InflateRun::ReportSize() { Report(SevInfo, Join(Size32(), " bytes decompressed")); }

void InflateRun::ReportAdler(uint32_t stored) {
  if (capReached_) return;  // the sum covers only the bytes up to the cap
  if (stored == adler_)
    Report(SevInfo, Join("Adler32 check ok (", HexField{stored, 8}, ")."));
  else
    Report(SevError, Join("Adler32 check fails (computed: ", HexField{adler_, 8}, ", stored: ", HexField{stored, 8}, ")."));
}

}  // namespace quillet
