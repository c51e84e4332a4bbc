// Whatever a name refers to, the check gives a result at once and loses nothing: FIFOs, pipes,
// sockets, directories, endless devices, unreadable and empty files, a file that changes while
// it is checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

namespace fs = std::filesystem;

const std::string kCantAccess = "Can't access file!";
const std::string kPrematureEof = "Premature EOF, or read error!";
const std::string kNotPng = "Not a PNG file (file signature mismatch)!";

Bytes SmallPng() { return PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("IDAT", {0x78, 0x9C}).Iend().Get(); }

// A folder for the row's special file, removed with the object.
struct Scratch {
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "quillet-special-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("no temporary folder");
    Dir = tmpl;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::permissions(Dir, fs::perms::owner_all, ignored);
    fs::remove_all(Dir, ignored);
  }
  fs::path Dir;
};

// The name to check, and whatever must stay alive while it is checked (a pipe's writer).
struct Special {
  std::string Name;
  std::function<void()> Finish;  // after the check: join the writer, close descriptors
};

// A pipe named as /dev/fd/N, as a shell's process substitution gives it, with a writer thread
// that sends `bytes` in small pieces and closes its end.
Special PipeFrom(const Bytes& bytes) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("no pipe");
  auto writer = std::make_shared<std::thread>([bytes, out = fds[1]] {
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
      const std::size_t n = std::min<std::size_t>(7, bytes.size() - at);
      if (write(out, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
    }
    close(out);
  });
  const int in = fds[0];
  // A check that stops early leaves the rest unread: the writer then fails on a closed pipe.
  signal(SIGPIPE, SIG_IGN);
  return {"/dev/fd/" + std::to_string(in), [writer, in] {
            close(in);
            writer->join();
          }};
}

struct Row {
  const char* Shows;
  std::function<Special(const fs::path& dir)> Make;
  std::string Fatal;  // empty: checked to the end
  int Chunks;         // grid rows whose chunk header was read
  std::string Size;   // the size label
};

TEST(SpecialFiles, EveryKindNamedAsTheFileGetsAResult) {
  const Bytes png = SmallPng();
  const Row rows[] = {
      {"a FIFO without a writer opens at once and reads as empty",
       [](const fs::path& dir) {
         const std::string name = dir / "fifo";
         if (mkfifo(name.c_str(), 0600) != 0) throw std::runtime_error("no FIFO");
         return Special{name, nullptr};
       },
       kPrematureEof, 0, "0"},
      {"a pipe that delivers a PNG is read to its end and checked whole",
       [&png](const fs::path&) { return PipeFrom(png); }, "", 3, std::to_string(png.size())},
      {"a pipe that delivers a truncated PNG: the cut is found",
       [&png](const fs::path&) { return PipeFrom(Bytes(png.begin(), png.end() - 6)); }, kPrematureEof, 3,
       std::to_string(png.size() - 6)},
      {"a pipe that delivers something else stops after the signature",
       [](const fs::path&) { return PipeFrom(Bytes(100000, 'x')); }, kNotPng, 0, ""},
      {"a Unix socket does not open",
       [](const fs::path& dir) {
         const std::string name = dir / "socket";
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
         if (s < 0 || bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
           throw std::runtime_error("no socket");
         return Special{name, [s] { close(s); }};
       },
       kCantAccess, 0, ""},
      {"a directory does not open", [](const fs::path& dir) { return Special{dir.string(), nullptr}; }, kCantAccess,
       0, ""},
      {"a missing file", [](const fs::path& dir) { return Special{dir / "missing.png", nullptr}; }, kCantAccess, 0, ""},
      {"a symbolic link to itself",
       [](const fs::path& dir) {
         fs::create_symlink(dir / "loop", dir / "loop");
         return Special{dir / "loop", nullptr};
       },
       kCantAccess, 0, ""},
      {"an empty file",
       [](const fs::path& dir) {
         const std::string name = dir / "empty.png";
         close(open(name.c_str(), O_CREAT | O_WRONLY, 0600));
         return Special{name, nullptr};
       },
       kPrematureEof, 0, "0"},
      {"/dev/null reads as empty", [](const fs::path&) { return Special{"/dev/null", nullptr}; }, kPrematureEof, 0, "0"},
      {"/dev/zero is endless: its first bytes are no PNG", [](const fs::path&) { return Special{"/dev/zero", nullptr}; },
       kNotPng, 0, ""},
      {"/dev/urandom is endless too", [](const fs::path&) { return Special{"/dev/urandom", nullptr}; }, kNotPng, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Shows);
    Scratch scratch;
    Special special = row.Make(scratch.Dir);
    CheckContext ctx;
    RecordWindow view;
    GridReset(ctx, view);
    const CheckResult result = CheckFile(ctx, view, special.Name);
    if (special.Finish) special.Finish();
    EXPECT_EQ(result.FatalText, row.Fatal);
    EXPECT_EQ(result.Completed, row.Fatal.empty());
    int chunks = 0;
    for (std::size_t r = 1; r < view.RowCount(); ++r) chunks += view.Record(r) && view.Record(r)->Length >= 0;
    EXPECT_EQ(chunks, row.Chunks);
    if (!row.Size.empty()) {
      EXPECT_EQ(view.SizeLabel, row.Size);
    }
    EXPECT_FALSE(ctx.CheckedFile.IsOpen());
  }
}

// Root reads any file whatever its mode, so the check runs in a child that has given up root.
TEST(SpecialFiles, AFileThatCannotBeReadCannotBeAccessed) {
  TempFile file(SmallPng());
  ASSERT_EQ(chmod(file.Path().c_str(), 0), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    CheckContext ctx;
    RecordWindow view;
    GridReset(ctx, view);
    const CheckResult result = CheckFile(ctx, view, file.Path());
    _exit(result.FatalText == kCantAccess && view.FatalMessages.size() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 3) << "could not give up root";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "not \"" << kCantAccess << "\"";
}

// The file changes while it is checked: at the prompt of an unknown critical chunk it is cut or
// grows. The check is of the file as it was opened, as far as it can still be read: what was
// found before the change is kept, a cut is reported where a read comes up short, and bytes
// added after the open are not taken for part of it.
TEST(SpecialFiles, AFileThatShrinksOrGrowsWhileItIsChecked) {
  const Bytes big(100000, 0x55);  // larger than one read-ahead block: read from the file itself
  const Bytes idat = PngBuilder().Chunk("IDAT", Cat({{0x78, 0x01}, {0x00, 0xA0, 0x86, 0x5F, 0x79}})).Get();
  struct Change {
    const char* Shows;
    Bytes File;
    std::size_t CutTo;  // 0: not cut
    Bytes Added;
    std::string Fatal;
    int Rows;
    std::string LastRowError;  // an error on the last row, or empty
  };
  const Bytes head = PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("ABCD").Get();
  const Change changes[] = {
      {"cut in the middle of the next chunk", Cat({head, PngBuilder().Chunk("huge", big).Iend().Get()}),
       head.size() + 5000, {}, kPrematureEof, 3, "E:Premature end of file, or read error."},
      {"cut to nothing", Cat({head, PngBuilder().Chunk("huge", big).Iend().Get()}), 1, {}, kPrematureEof, 3,
       "E:Premature end of file, or read error."},
      {"grown by a chunk: the file as opened", Cat({head, PngBuilder().Chunk("huge", big).Iend().Get()}), 0,
       PngBuilder().Chunk("tEXt", Str("late\0chunk")).Get(), "", 4, ""},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.Shows);
    TempFile file(c.File);
    CheckContext ctx;
    RecordWindow view;
    bool changed = false;
    ctx.ContinuePrompt = [&](const std::string&) {
      if (!changed) {
        changed = true;
        if (c.CutTo != 0) {
          EXPECT_EQ(truncate(file.Path().c_str(), static_cast<off_t>(c.CutTo)), 0);
        }
        if (!c.Added.empty()) {
          const int fd = open(file.Path().c_str(), O_WRONLY | O_APPEND);
          EXPECT_EQ(write(fd, c.Added.data(), c.Added.size()), static_cast<ssize_t>(c.Added.size()));
          close(fd);
        }
      }
      return true;
    };
    GridReset(ctx, view);
    const CheckResult result = CheckFile(ctx, view, file.Path());
    EXPECT_TRUE(changed);
    EXPECT_EQ(result.FatalText, c.Fatal);
    ASSERT_EQ(static_cast<int>(view.RowCount()) - 1, c.Rows);
    EXPECT_EQ(view.Cell(1, 1), " IHDR");  // the rows before the change stay
    EXPECT_EQ(view.Cell(1, 2), " ABCD");
    EXPECT_EQ(view.SizeLabel, std::to_string(c.File.size()));
    const auto last = Texts(*view.Record(view.RowCount() - 1));
    if (!c.LastRowError.empty()) {
      EXPECT_NE(std::find(last.begin(), last.end(), c.LastRowError), last.end());
    }
  }
}

// The IDAT run is read once by the walker and once more by the image data analysis; a file cut
// in between leaves the analysis short of data, which it reports on the IDAT record, and the
// check goes on to the end of the chunks it had.
TEST(SpecialFiles, AFileCutBeforeItsImageDataIsReadAgain) {
  // One row of 180000 grey pixels in three stored blocks: more than one read-ahead block, so
  // that reading it again goes to the file.
  Bytes stream = {0x78, 0x01};
  for (int block = 0; block < 3; ++block) {
    const uint16_t length = block < 2 ? 60000 : 60001;
    stream.push_back(block == 2 ? 1 : 0);  // BFINAL, BTYPE stored
    for (const uint16_t v : {length, static_cast<uint16_t>(~length)}) {
      stream.push_back(static_cast<uint8_t>(v & 0xFF));
      stream.push_back(static_cast<uint8_t>(v >> 8));
    }
    stream.insert(stream.end(), length, 0);
  }
  const Bytes adler = Be32(0);  // wrong, but the analysis never gets that far
  const Bytes file = PngBuilder()
                         .Signature()
                         .Ihdr(180000, 1, 8, 0)
                         .Chunk("IDAT", Cat({stream, adler}))
                         .Chunk("ABCD")
                         .Iend()
                         .Get();
  TempFile tmp(file);
  CheckContext ctx;
  RecordWindow view;
  ctx.ContinuePrompt = [&](const std::string&) {
    EXPECT_EQ(truncate(tmp.Path().c_str(), 40000), 0);  // ABCD and IEND are read ahead already
    return true;
  };
  GridReset(ctx, view);
  const CheckResult result = CheckFile(ctx, view, tmp.Path());
  EXPECT_TRUE(result.Completed) << result.FatalText;
  ASSERT_EQ(view.RowCount(), 5u);
  const auto idat = Texts(*view.Record(2));
  EXPECT_NE(std::find(idat.begin(), idat.end(), "E:Premature end of file, or read error."), idat.end()) << testing::PrintToString(idat);
  EXPECT_EQ(view.Record(2)->WorstSeverity(), SevError);
}

}  // namespace
}  // namespace quillet::test
