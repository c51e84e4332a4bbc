// The search for PNGs inside files (--search, --extract) and the repair of one file (--repair
// with its receipt), over the repair library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CheckOneFile.h"
#include "cli/Config.h"
#include "repair/Diagnose.h"
#include "repair/Json.h"
#include "repair/Repair.h"
#include "repair/Search.h"
#include "report/Text.h"

namespace quillet::cli {

namespace {

constexpr std::size_t kMaxRepairInput = std::size_t{1} << 30;

void Err(const std::string& text) { std::fputs(("quillet-cli: " + text + "\n").c_str(), stderr); }

bool Out(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

std::string Dec(int64_t v) { return std::to_string(v); }

// The name without folders and last extension: "dir/a.b.png" gives "a.b", ".png" stays as it is
// because its dot comes first, and "dir/" gives "file". Without a slash, npos + 1 wraps to 0 and
// the whole path is taken.
std::string BaseName(const std::string& path) {
  std::string base = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base.empty() ? std::string("file") : base;
}

// Reads a whole regular file of at most kMaxRepairInput bytes.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& out, std::string& why) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  // The checks look at the open descriptor, not the path, so they hold for the very file that is
  // read even if the name is pointed elsewhere in between.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    why = "not a regular file";
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > kMaxRepairInput) {
    close(fd);
    why = "larger than 1 GiB";
    return false;
  }
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = read(fd, out.data() + done, out.size() - done);
    // A signal that interrupts the read before any byte arrives is no failure; the same read is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  // A file that got shorter after fstat ends the loop early; cutting the buffer to the bytes read
  // keeps the zeros of the first resize out of the data.
  out.resize(done);
  return true;
}

// Writes `bytes` to `path` through a temporary file beside it, renamed into place once whole,
// so that a failed write never leaves half a file under the name.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why) {
  // The temporary file is in the target's own folder because rename cannot move a file across file
  // systems. The process id keeps two runs that write the same target apart.
  const std::string temp = path + ".quillet-" + std::to_string(getpid()) + ".tmp";
  // With O_EXCL an existing file of that name makes the open fail instead of being overwritten.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from the first byte not yet
    // written.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!ok) why = std::strerror(errno);
  // Some file systems report a failed write only at close, so its result counts too. The test of
  // ok keeps the reason of an earlier failure from being replaced.
  if (close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

// Compares device and inode, so a hard link, a symbolic link or another spelling of the path still
// matches. When either path cannot be looked up, as with an output that does not exist yet, the
// answer is false.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Builds the receipt for people from the same RepairResult that the JSON receipt is made from: the
// actions, the hashes, the pixels, then what the recheck of the output still reports. Names and
// texts go through the Display functions before they reach the terminal.
std::string ReceiptText(const repair::RepairResult& r, const std::string& in, const std::string& out,
                        const std::string& receipt) {
  std::string t = "Repaired: " + DisplayName(in) + " -> " + DisplayName(out) + "\n";
  for (const repair::RepairAction& a : r.Actions) {
    t += "  " + a.Kind;
    if (a.Chunk > 0) t += ", chunk " + Dec(a.Chunk) + " (" + DisplayText(a.Type) + ")";
    t += ", bytes " + Dec(a.Begin) + "-" + Dec(a.End);
    if (!a.Proven) t += ", UNPROVEN";
    if (a.ChangesPixels) t += ", CHANGES PIXELS";
    t += ": " + DisplayText(a.Proof) + "\n";
  }
  t += "Input SHA-256:  " + r.InputSha256 + "\nOutput SHA-256: " + r.OutputSha256 + "\n";
  // The line below reads PixelsAfter without a test, so PixelsUnchanged() may be true only when
  // that hash is there.
  if (r.PixelsUnchanged()) {
    t += "Pixels: unchanged (SHA-256 " + *r.PixelsAfter + ")\n";
  } else {
    t += "Pixels: before " + (r.PixelsBefore ? *r.PixelsBefore : std::string("(do not decode whole)")) + ", after " +
         (r.PixelsAfter ? *r.PixelsAfter : std::string("(do not decode whole)")) + "\n";
  }
  int left = 0;
  for (const ReportChunk& c : r.Recheck.Chunks)
    for (const ReportMessage& m : c.Messages)
      if (m.Sev <= SevWarning) {
        // The heading goes out once, before the first message; the count also decides below
        // whether nothing was left.
        if (left++ == 0) t += "Left after the repair:\n";
        t += "  chunk " + Dec(c.Number) + " (" + DisplayText(c.Type) + "): " + (m.Sev == SevError ? "Error: " : "Warning: ") +
             DisplayText(m.Text) + "\n";
      }
  if (r.Recheck.Stop != StopKind::None) t += "Left after the repair: " + DisplayText(r.Recheck.StopText) + "\n";
  if (left == 0 && r.Recheck.Stop == StopKind::None) t += "Left after the repair: nothing, the copy checks clean\n";
  for (const std::string& u : r.Unresolved) t += "Not repaired: " + DisplayText(u) + "\n";
  t += "Receipt: " + DisplayName(receipt) + "\n";
  return t;
}

}  // namespace

// Searches the named files one after another and writes a line to stdout for each PNG as the
// callback receives it. A file that fails only worsens the status and the search goes on, while a
// failed write to stdout ends the run, as later results could not be delivered either.
ExitStatus RunSearch(const Config& config) {
  ExitStatus status = ExitStatus::Clean;
  const bool json = config.Output.Format == OutputFormat::Json;
  // A folder that is already there is fine. mkdir makes only the last part of the path, so the
  // parent folders must exist.
  if (!config.ExtractDir.empty() && mkdir(config.ExtractDir.c_str(), 0755) != 0 && errno != EEXIST) {
    Err(DisplayName(config.ExtractDir) + ": cannot make the folder: " + std::strerror(errno));
    return ExitStatus::OutputFailed;
  }
  for (const std::string& name : config.Files) {
    repair::SearchOptions options;
    options.ExtractDir = config.ExtractDir;
    options.ExtractStem = BaseName(name);
    bool writeFailed = false;
    const repair::SearchResult result = repair::SearchFile(name, options, [&](const repair::FoundPng& f) {
      std::string line;
      if (json) {
        repair::JsonWriter w;
        w.BeginObject().Key("file").Name(name).Key("offset").Number(f.Offset).Key("size").Number(f.Size);
        w.Key("chunks").Number(f.Chunks).Key("complete").Bool(f.Complete).Key("verdict").Latin1(f.Verdict);
        w.Key("extracted");
        if (f.Extracted.empty()) w.Null(); else w.Name(f.Extracted);
        w.EndObject();
        line = EscapeJsonControls(w.Text()) + "\n";
      } else {
        line = DisplayName(name) + ": PNG at " + Dec(f.Offset) + ", " + Dec(f.Size) + " bytes, " + Dec(f.Chunks) +
               (f.Chunks == 1 ? " chunk: " : " chunks: ") + f.Verdict +
               (f.Extracted.empty() ? std::string() : " -> " + DisplayName(f.Extracted)) + "\n";
      }
      // Once a write has failed, the short circuit skips Out for the rest of this file's finds.
      writeFailed = writeFailed || !Out(line);
    });
    // stdout is buffered, so a full disk may show only at the flush. Flushing here also puts a
    // file's finds out before its total goes to stderr.
    if (writeFailed || std::fflush(stdout) != 0) return ExitStatus::OutputFailed;
    if (!result.Ok) {
      Err(DisplayName(name) + ": " + result.Error);
      status = Worse(status, ExitStatus::EndedEarly);
      continue;
    }
    if (!config.NoTotals)
      Err(DisplayName(name) + ": " + Dec(result.Found) + (result.Found == 1 ? " PNG file" : " PNG files") + " found in " +
          Dec(result.Scanned) + " bytes");
  }
  return status;
}

// Repairs the first named file into a new one. The order matters: names are compared before
// anything is read, the repair is made in memory, and only then are the output, the trailing bytes
// and the receipt written, the receipt last so that it never describes an output that failed to be
// written. config.Files must not be empty.
ExitStatus RunRepair(const Config& config) {
  const std::string& in = config.Files[0];
  const std::string& outName = config.RepairOut;
  const std::string receiptName = config.ReceiptFile.empty() ? outName + ".receipt.json" : config.ReceiptFile;
  // KeepTrailing may be empty, which means it was not asked for. The three are compared with the
  // input only, not with each other.
  for (const std::string* other : {&outName, &receiptName, &config.KeepTrailing})
    if (!other->empty() && SameFile(in, *other)) {
      Err(DisplayName(*other) + " is the input itself: a repair never writes over its input");
      return ExitStatus::Usage;
    }
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWhole(in, bytes, why)) {
    Err(DisplayName(in) + ": cannot read it: " + why);
    return ExitStatus::EndedEarly;
  }
  repair::RepairOptions options;
  options.TrustData = config.TrustData;
  options.DropBroken = config.DropBroken;
  options.Salvage = config.Salvage;
  options.Png3 = config.Png3;
  const repair::RepairResult r = repair::Repair(bytes.data(), bytes.size(), options);
  // A refused repair returns before any file is written, so an earlier output under the same name
  // stays as it was.
  if (!r.Written) {
    Err(DisplayName(in) + ": no repair written: " + DisplayText(r.Refusal));
    return ExitStatus::ErrorMessages;
  }
  const std::string receipt = EscapeJsonControls(repair::ReceiptJson(r, in, outName)) + "\n";
  if (!WriteWhole(outName, r.Output, why)) {
    Err(DisplayName(outName) + ": cannot write it: " + why);
    return ExitStatus::OutputFailed;
  }
  if (!config.KeepTrailing.empty() && !WriteWhole(config.KeepTrailing, r.Trailing, why)) {
    Err(DisplayName(config.KeepTrailing) + ": cannot write it: " + why);
    return ExitStatus::OutputFailed;
  }
  if (!WriteWhole(receiptName, std::vector<uint8_t>(receipt.begin(), receipt.end()), why)) {
    Err(DisplayName(receiptName) + ": cannot write it: " + why);
    return ExitStatus::OutputFailed;
  }
  const std::string shown =
      config.Output.Format == OutputFormat::Json ? receipt : ReceiptText(r, in, outName, receiptName);
  if (!Out(shown) || std::fflush(stdout) != 0) return ExitStatus::OutputFailed;
  // The status follows the recheck of the repaired copy, so a run that wrote its output can still
  // end with ErrorMessages.
  return r.Recheck.Ok() ? ExitStatus::Clean : ExitStatus::ErrorMessages;
}

}  // namespace quillet::cli

namespace quillet::cli {

// Adds a diagnosis to a finished check, as JSON and as text lines. `bytes` may be null, and the
// file is then read again by name. Diagnosed is set before anything can return, so it means that
// the step was taken, not that there are findings.
void DiagnoseRun(FileRun& run, const std::string& name, const std::vector<uint8_t>* bytes) {
  run.Diagnosed = true;
  // A check without an error, a warning or a stop leaves nothing to explain, and costs nothing more.
  if (run.Result.Completed && run.ErrorCount == 0 && run.WarningCount == 0) return;
  std::vector<uint8_t> own;
  std::string why;
  if (bytes == nullptr) {
    // A file that cannot be read now just gets no diagnosis; the results of the check itself stay
    // untouched.
    if (!ReadWhole(name, own, why)) return;
    bytes = &own;
  }
  const repair::CheckFacts facts = repair::CheckBytes(bytes->data(), bytes->size(), run.Png3);
  const repair::Diagnosis d = repair::Diagnose(bytes->data(), bytes->size(), facts);
  run.DiagnosisJson = repair::DiagnosisJson(d);
  for (const repair::Finding& f : d.Findings) run.DiagnosisText += "Diagnosis: " + DisplayText(f.Text) + "\n";
}

}  // namespace quillet::cli
