// The command line under the limits of its process: an output that fails part of the way, few
// file descriptors for many jobs, many files. Each runs the program through the shell, which
// sets the limit (ulimit) for it alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/cli/CliHarness.h"

namespace quillet::cli::test {
namespace {

namespace fs = std::filesystem;
using quillet::test::PngBuilder;
using quillet::test::Str;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of `count` small PNG files f000000.png, ...; every fifth has a CRC error.
struct Folder {
  explicit Folder(int count) {
    std::string tmpl = (fs::temp_directory_path() / "quillet-limits-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("no temporary folder");
    Dir = tmpl;
    const Bytes idat = {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01};
    const Bytes good = PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("tEXt", Str(std::string_view("Title\0small", 11))).Chunk("IDAT", idat).Iend().Get();
    const Bytes bad = PngBuilder().Signature().Ihdr(1, 1, 8, 0).ChunkBadCrc("tEXt", Str(std::string_view("Title\0small", 11))).Chunk("IDAT", idat).Iend().Get();
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%06d.png", i);
      std::ofstream(Dir / name, std::ios::binary)
          .write(reinterpret_cast<const char*>((i % 5 == 4 ? bad : good).data()), static_cast<std::streamsize>(good.size()));
      Names.push_back(name);
    }
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
  fs::path Dir;
  std::vector<std::string> Names;
};

struct ShellRun {
  int Status = -1;
  std::string Out, Err;
};

// `limits` (shell commands) then quillet-cli with `args` in the folder, stdout and stderr to files.
ShellRun RunLimited(const Folder& folder, const std::string& limits, const std::string& args) {
  const std::string command = "cd '" + folder.Dir.string() + "' && " + limits + " && exec '" + QUILLET_CLI_PATH + "' " +
                              args + " >out.txt 2>err.txt";
  const int raw = std::system(("sh -c \"" + command + "\"").c_str());
  ShellRun r;
  r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.Out = ReadFile(folder.Dir / "out.txt");
  r.Err = ReadFile(folder.Dir / "err.txt");
  return r;
}

// The output file may not grow beyond 8 KiB (ulimit -f counts blocks of 512 bytes in dash, of
// 1024 in bash; the program ignores SIGXFSZ, so that the write fails instead). The program ends
// with 74 and its message, and the output is the unlimited output's start, cut after a line.
// Its temporary files are under the same limit: what waits there stays in memory instead.
TEST(CliLimits, AWriteErrorEndsWithStatus74AfterTheLastCompleteLine) {
  Folder folder(40);
  for (const char* args : {"", "--json", "--grid", "-j 8", "--json -j 8"}) {
    SCOPED_TRACE(args);
    const std::string files = std::string(args) + " f*.png";
    const ShellRun full = RunLimited(folder, "true", files);
    ASSERT_GT(full.Out.size(), 32768u);
    const ShellRun cut = RunLimited(folder, "ulimit -f 16", files);
    EXPECT_EQ(cut.Status, 74);
    EXPECT_NE(cut.Err.find("quillet-cli: cannot write the output\n"), std::string::npos) << cut.Err;
    ASSERT_FALSE(cut.Out.empty());
    EXPECT_EQ(cut.Out.back(), '\n');
    EXPECT_LT(cut.Out.size(), full.Out.size());
    EXPECT_EQ(full.Out.compare(0, cut.Out.size(), cut.Out), 0) << "not the start of the output";
  }
}

// Ctrl-C (or a TERM or HUP) while a long JSON line is being written out in blocks: the output file
// ends after the last complete line, the first file's, and the program ends by the signal.
TEST(CliLimits, AnInterruptedRunEndsItsOutputFileAfterALine) {
  Folder folder(1);
  PngBuilder many;
  many.Signature().Ihdr(1, 1, 8, 0);
  for (int i = 0; i < 400000; ++i) many.Chunk("tEXt", Str(std::string_view("Title\0small", 11)));
  const Bytes big = many.Iend().Get();
  std::ofstream(folder.Dir / "big.png", std::ios::binary).write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
  const std::string first = RunLimited(folder, "true", "--json '" + (folder.Dir / "f000000.png").string() + "'").Out;
  ASSERT_FALSE(first.empty());
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    const fs::path out = folder.Dir / "signal.txt";
    fs::remove(out);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(100);
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      const std::string a = (folder.Dir / "f000000.png").string(), b = (folder.Dir / "big.png").string();
      execl(QUILLET_CLI_PATH, QUILLET_CLI_PATH, "--json", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
      _exit(101);
    }
    // Wait until part of the big file's line is out, then interrupt.
    bool partial = false;
    for (int i = 0; i < 20000 && !partial; ++i) {
      std::error_code ec;
      const auto size = fs::file_size(out, ec);
      partial = !ec && size > first.size() + 70000;
      if (!partial) usleep(500);
    }
    ASSERT_TRUE(partial) << "no partial line to interrupt";
    kill(child, signo);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended with " << status;
    EXPECT_EQ(WTERMSIG(status), signo);
    EXPECT_EQ(ReadFile(out), first);
  }
}

// Many files and jobs with 64 descriptors: every file is checked, none fails to open, and the
// output keeps the argument order. (scripts/many_files.sh runs 100 000 of them.)
TEST(CliLimits, ManyFilesWithManyJobsAndFewDescriptors) {
  Folder folder(3000);
  for (const char* jobs : {"-j 8", "-j 100"}) {
    SCOPED_TRACE(jobs);
    const ShellRun r = RunLimited(folder, "ulimit -n 64", std::string("-q ") + jobs + " f*.png");
    EXPECT_EQ(r.Status, 1);  // the files with a CRC error
    const std::vector<std::string> lines = Lines(r.Out);
    ASSERT_EQ(lines.size(), folder.Names.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string expected =
          folder.Names[i] + ": chunks=4 errors=" + (i % 5 == 4 ? "1" : "0") + " warnings=1";  // no gAMA
      ASSERT_EQ(lines[i], expected) << "line " << i;
    }
    EXPECT_NE(r.Err.find("3000 files, 600 with errors, 3000 with warnings, 0 ended early"), std::string::npos) << r.Err;
  }
}

// Files whose output waits in temporary files (a long log, JSON chunks after the first IDAT run,
// output behind a slower file with -j: the first one is) under 64 descriptors: every file is
// still checked and opened, and the output is what one job writes.
TEST(CliLimits, WaitingOutputWithManyJobsAndFewDescriptors) {
  Folder folder(0);
  const Bytes idat = {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01};
  for (int i = 0; i < 60; ++i) {
    PngBuilder b = PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("IDAT", idat).Iend();
    for (int k = 0; k < (i == 0 ? 40000 : 400 + i); ++k) b.Chunk("tEXt", Str(std::string("K") + '\0' + std::to_string(k)));
    const Bytes file = b.Get();
    char name[32];
    std::snprintf(name, sizeof name, "g%06d.png", i);
    std::ofstream(folder.Dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  for (const char* format : {"--json", ""}) {
    SCOPED_TRACE(format);
    const ShellRun one = RunLimited(folder, "true", std::string(format) + " -j 1 g*.png");
    ASSERT_GT(one.Out.size(), 60u * 65536u);  // each file's output is more than a spill keeps in memory
    for (const char* jobs : {"-j 8", "-j 100"}) {
      SCOPED_TRACE(jobs);
      const ShellRun r = RunLimited(folder, "ulimit -n 64", std::string(format) + " " + jobs + " g*.png");
      EXPECT_EQ(r.Status, one.Status);
      EXPECT_TRUE(r.Out == one.Out);
      EXPECT_EQ(r.Err.find("Can't access"), std::string::npos) << r.Err;
    }
  }
}

}  // namespace
}  // namespace quillet::cli::test
