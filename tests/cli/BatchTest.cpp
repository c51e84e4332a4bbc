// The built quillet-cli on batches: trees, file lists, a PNG piped on standard input, totals,
// --problems, colour, and a reader that closes the pipe early.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/cli/CliHarness.h"

// Runs the built program as a child process and compares its exit status, output and error text
// with exact expectations. RunPiped connects the child to pipes and RunOnTerminal to a
// pseudo-terminal, since whether the program colours its output depends on which of the two it
// sees. Both build argument and environment arrays that point into local strings, which must stay
// alive and unmoved until the spawn call returns. The sample files are loaded before the tests
// run, and the tests write them out again under names of their choosing.
extern char** environ;

namespace quillet::cli::test {
namespace {

namespace fs = std::filesystem;
using quillet::test::PngBuilder;
using quillet::test::TempFile;

// The stream isn't checked: a file that can't be opened gives an empty array, which shows up later
// as wrong chunk counts.
Bytes Sample(const char* name) {
  std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// 7 chunks each; one CRC error; one CRC error and an early end in chunk 6.
const Bytes kClean = Sample("good.png");
const Bytes kBadCrc = Sample("crc-error.png");
const Bytes kShort = Sample("truncated.png");

struct PipedResult {
  int Status = -1;  // exit status, or -signal
  std::string Out, Err;
};

// Runs the program with pipes for stdin and stdout; the reader stops and closes its end once it
// has `readLimit` bytes. `env` entries are added to the environment.
PipedResult RunPiped(const std::vector<std::string>& args, const std::string& input,
                     std::size_t readLimit = std::string::npos, const std::vector<std::string>& env = {}) {
  // O_CLOEXEC keeps the parent's pipe ends out of the child. If the child inherited in[1], it
  // would hold its own input open and never see the end of it. The dup2 actions below make copies
  // on 0 and 1 that don't carry the flag.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Error text goes to a file, so there is no second output pipe that could fill up while the loop
  // below reads the first. The open action has no O_CREAT, so the file must exist before the
  // spawn.
  TempFile errFile(Bytes{}, "stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.Path().c_str(), O_WRONLY | O_TRUNC, 0);
  std::vector<std::string> all = {QUILLET_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings inside all, so nothing may be added to it from here on. The
  // array must end in a null pointer.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  // An inherited NO_COLOR is dropped, so a developer's own setting can't change the colour cases;
  // a case that wants it passes it in env. The prefix compared is 9 characters long, including the
  // equals sign.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).substr(0, 9) != "NO_COLOR=") envStrings.emplace_back(*e);
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, QUILLET_CLI_PATH, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copies of the child's ends. With out[1] still open, read would never
  // report the end of output; with in[0] open, writing to a child that has ended could block
  // instead of failing.
  close(in[0]);
  close(out[1]);
  // This check comes before the thread starts, because unwinding past a std::thread that hasn't
  // been joined would terminate the test program.
  if (rc != 0) throw std::runtime_error("cannot start quillet-cli");
  // Input is written on its own thread so that output can be read at the same time. With input
  // larger than the pipe's buffer, a single thread could block in write while the child blocks on
  // its own full output pipe.
  std::thread feeder([&] {
    // A program that ends without reading its input makes the write fail; the SIGPIPE that
    // comes with it goes to this thread, where it stays blocked.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    for (std::size_t at = 0; at < input.size();) {
      // A write may take just part of the data, so the position moves on by the number of bytes
      // accepted.
      const ssize_t n = write(in[1], input.data() + at, input.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    // Closing the write end is what tells the child its input is complete; a program reading to
    // the end would otherwise wait forever.
    close(in[1]);
  });
  PipedResult r;
  char buf[4096];
  // The limit is tested between reads, so Out can overshoot it: with a limit of 100, a first read
  // of 4096 bytes is kept whole. With the default limit the loop runs until the end of output.
  while (r.Out.size() < readLimit) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    r.Out.append(buf, static_cast<std::size_t>(n));
  }
  // This must come before waitpid. A child blocked on a full pipe is released only when the read
  // end closes, so waiting first could hang.
  close(out[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // Joining after the child has ended can't block for long: the pipe then has no reader, so a
  // pending write fails and the thread leaves its loop.
  feeder.join();
  // An exit status of 2 stays 2, while death by a signal gives its negated number, so the two
  // can't be confused.
  r.Status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
  std::ifstream e(errFile.Path(), std::ios::binary);
  std::ostringstream s;
  s << e.rdbuf();
  r.Err = s.str();
  return r;
}

// Expects one complete JSON object per line and keeps the order of the output; a line that doesn't
// parse throws and fails the calling test.
std::vector<std::string> JsonFiles(const std::string& out) {
  std::vector<std::string> files;
  for (const std::string& line : Lines(out)) files.push_back(nlohmann::json::parse(line)["file"]);
  return files;
}

// The dangling link accounts for status 2, as a CRC error alone gives 1. In the totals it counts
// as ended early but not as a file with errors, because its error count is 0.
TEST(CliBatch, TreeWithUnreadableEntriesIsCheckedInOrderAndGoesOn) {
  TempFile clean(kClean, "b.png");
  const std::string root = fs::path(clean.Path()).parent_path().string();
  fs::create_directories(root + "/sub");
  std::ofstream(root + "/sub/a.png", std::ios::binary).write(reinterpret_cast<const char*>(kBadCrc.data()),
                                                             static_cast<std::streamsize>(kBadCrc.size()));
  // This file must leave no trace: it is missing from the three expected lines and from the total
  // of 3 files.
  std::ofstream(root + "/skipped.txt") << "not a png";
  fs::create_symlink("gone.png", root + "/dangling.png");
  const PipedResult r = RunPiped({"-q", "-r", "--follow", root}, "");
  EXPECT_EQ(r.Status, 2);
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 3u) << r.Out;
  EXPECT_EQ(lines[0], root + "/b.png: chunks=7 errors=0 warnings=0");
  EXPECT_EQ(lines[1], root + "/dangling.png: chunks=0 errors=0 warnings=0 fatal=\"Can't access file!\" "
                      "reason=\"No such file or directory\"");
  EXPECT_EQ(lines[2], root + "/sub/a.png: chunks=7 errors=1 warnings=0");
  EXPECT_EQ(r.Err, "quillet-cli: 3 files, 1 with errors, 0 with warnings, 1 ended early\n");
}

TEST(CliBatch, FileListsWithOddNamesOnePerLineOrNulSeparated) {
  TempFile plain(kClean, "plain.png");
  const std::string dir = fs::path(plain.Path()).parent_path().string();
  // A leading blank, a quote with a backslash, a byte that isn't valid UTF-8, and a file called
  // "-", which is an ordinary file here because its path has a folder in front.
  const std::vector<std::string> odd = {dir + "/ lead and blank.png", dir + "/quote\"and\\back.png",
                                        dir + "/caf\xE9.png", dir + "/-"};
  for (const std::string& name : odd)
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(kClean.data()),
                                               static_cast<std::streamsize>(kClean.size()));
  // This name can't be written in a list with one name per line, so it appears only in the
  // NUL-separated one. Its content has a CRC error, which makes its result line differ from the
  // others.
  const std::string newline = dir + "/new\nline.png";
  std::ofstream(newline, std::ios::binary).write(reinterpret_cast<const char*>(kBadCrc.data()),
                                                static_cast<std::streamsize>(kBadCrc.size()));

  std::string lineList, nulList;
  for (const std::string& name : odd) lineList += name + "\n";
  lineList += dir + "/missing.png\n";
  // The NUL is appended as a character; as a string literal it would count as empty and add
  // nothing.
  for (const std::string& name : odd) nulList += name + '\0';
  nulList += newline + '\0';
  TempFile listFile(Bytes(lineList.begin(), lineList.end()), "list.txt");

  const PipedResult fromFile = RunPiped({"--json", "--files-from=" + listFile.Path(), plain.Path()}, "");
  EXPECT_EQ(fromFile.Status, 2) << fromFile.Err;  // the missing file
  std::vector<std::string> expected = {plain.Path()};  // arguments first, then the list
  expected.insert(expected.end(), odd.begin(), odd.end());
  std::vector<std::string> files;
  for (const std::string& line : Lines(fromFile.Out)) {
    const auto j = nlohmann::json::parse(line);
    files.push_back(j["file"]);
    // The first five results, plain.png and the four odd names, must have been read without a
    // fatal error. The sixth is the missing file.
    if (files.size() <= odd.size() + 1) {
      EXPECT_TRUE(j["fatal"].is_null()) << line;
    }
  }
  ASSERT_EQ(files.size(), odd.size() + 2);
  // Index 0 is plain.png, so index 3 is odd[2], the name with the invalid byte.
  for (std::size_t i = 0; i <= odd.size(); ++i)
    if (i != 3) {  // the invalid byte of café comes out as U+FFFD
      EXPECT_EQ(files[i], expected[i]);
    }
  EXPECT_EQ(files.back(), dir + "/missing.png");

  const PipedResult fromStdin = RunPiped({"-q", "-j", "2", "--files-from=-", "-0"}, nulList);
  // No file is missing from this list, so the CRC error in the last one sets the status.
  EXPECT_EQ(fromStdin.Status, 1) << fromStdin.Err;
  const std::vector<std::string> lines = Lines(fromStdin.Out);
  ASSERT_EQ(lines.size(), odd.size() + 1) << fromStdin.Out;
  // The line break in the name is shown as \x0A, which keeps the output at one line per file.
  // Being last also shows that two jobs don't change the order of the results.
  EXPECT_EQ(lines.back(), dir + "/new\\x0Aline.png: chunks=7 errors=1 warnings=0");
}

TEST(CliBatch, APngPipedOnStandardInput) {
  const std::string png(kBadCrc.begin(), kBadCrc.end());
  PngBuilder b;  // far more than a pipe's buffer
  b.Signature();
  // Each chunk takes 16 bytes: 4 for the length, 4 for the type, 4 of data and 4 for the CRC.
  for (int i = 0; i < 6000; ++i) b.Chunk("abCd", {1, 2, 3, 4});  // 96 000 bytes
  const Bytes many = b.Get();
  struct Case {
    std::vector<std::string> Args;
    std::string Input;
    int Status;  // -1: not the point of the case
    std::size_t Chunks;
  };
  const Case cases[] = {
      {{"--json", "-"}, png, 1, 7},
      {{"--json", "-"}, std::string(many.begin(), many.end()), -1, 6000},
      {{"--json", "-"}, "", 2, 0},
  };
  for (const Case& c : cases) {
    const PipedResult r = RunPiped(c.Args, c.Input);
    if (c.Status >= 0) {
      EXPECT_EQ(r.Status, c.Status) << r.Err;
    }
    const auto j = nlohmann::json::parse(r.Out);
    EXPECT_EQ(j["file"], "-");
    // The size of piped input can't be looked up beforehand, yet it must equal the bytes sent,
    // including 0 for empty input.
    EXPECT_EQ(j["size"], c.Input.size());
    EXPECT_EQ(j["chunks"].size(), c.Chunks);
  }
  TempFile clean(kClean, "clean.png");
  // Standard input keeps its place among the file arguments and is reported under the name "-".
  const PipedResult two = RunPiped({"-q", clean.Path(), "-"}, png);
  EXPECT_EQ(Lines(two.Out), (std::vector<std::string>{clean.Path() + ": chunks=7 errors=0 warnings=0",
                                                     "-: chunks=7 errors=1 warnings=0"}));

  struct Usage {
    std::vector<std::string> Args;
    int Status;
  };
  // Standard input serves one purpose per run: naming it twice, or as both a PNG and the file
  // list, gives 64, as does combining it with --prompt=ask. So does -0 without a file list. A list
  // that can't be opened gives 66.
  const Usage usages[] = {
      {{"-", "-"}, 64},
      {{"-", "--files-from=-"}, 64},
      {{"--prompt=ask", "-"}, 64},
      {{"-0", clean.Path()}, 64},
      {{"--files-from=/nonexistent/list"}, 66},
  };
  for (const Usage& u : usages) EXPECT_EQ(RunPiped(u.Args, png).Status, u.Status) << u.Args[0];
}

TEST(CliBatch, ProblemsTotalsAndColour) {
  TempFile clean(kClean, "clean.png"), bad(kBadCrc, "bad.png"), shortFile(kShort, "short.png");
  const std::vector<std::string> three = {clean.Path(), bad.Path(), shortFile.Path()};
  // The truncated file is counted twice, under errors and under ended early; the clean one appears
  // only in the total of 3.
  const std::string totals = "quillet-cli: 3 files, 2 with errors, 0 with warnings, 1 ended early\n";
  // Takes the options by value and puts the three paths after them, so each call starts from a
  // fresh list.
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), three.begin(), three.end());
    return args;
  };

  const PipedResult quiet = RunPiped(with({"-q", "--problems"}), "");
  EXPECT_EQ(Lines(quiet.Out), (std::vector<std::string>{
                                  bad.Path() + ": chunks=7 errors=1 warnings=0",
                                  shortFile.Path() + ": chunks=6 errors=1 warnings=0 fatal=\"Premature EOF, or read error!\""}));
  // --problems hides the clean file's line but not the file itself: the totals still cover all
  // three.
  EXPECT_EQ(quiet.Err, totals);
  EXPECT_EQ(quiet.Status, 2);
  // Three jobs must still give results in argument order.
  EXPECT_EQ(JsonFiles(RunPiped(with({"--json", "--problems", "-j", "3"}), "").Out),
            (std::vector<std::string>{bad.Path(), shortFile.Path()}));
  const PipedResult text = RunPiped(with({"--problems", "--log=none"}), "");
  EXPECT_EQ(Lines(text.Out)[0], "File: " + bad.Path());  // no blank line before the first file shown
  EXPECT_EQ(RunPiped({"-q", "--problems", clean.Path()}, "").Out, "");
  EXPECT_EQ(RunPiped({"-q", clean.Path()}, "").Err, "");  // one file: no totals
  EXPECT_EQ(RunPiped(with({"-q", "--no-totals"}), "").Err, "");

  // Colour only when asked for off a terminal, and never in JSON or under --color=never.
  struct ColourCase {
    std::vector<std::string> Args;
    std::vector<std::string> Env;
    bool Coloured;
  };
  const ColourCase cases[] = {
      {{"-q"}, {}, false},
      {{"--log=errors"}, {"TERM=xterm-256color"}, false},
      {{"-q", "--color=auto"}, {}, false},
      {{"-q", "--color=always"}, {}, true},
      {{"--color=always", "--log=errors"}, {"NO_COLOR=1"}, true},  // the option wins
      {{"--json", "--color=always"}, {}, false},
      {{"-q", "--color=never"}, {}, false},
  };
  for (const ColourCase& c : cases) {
    const PipedResult r = RunPiped(with(c.Args), "", std::string::npos, c.Env);
    EXPECT_EQ(r.Out.find('\x1B') != std::string::npos, c.Coloured) << c.Args.back() << "\n" << r.Out;
    // Holds for --color=always too: the totals on standard error stay plain.
    EXPECT_EQ(r.Err.find('\x1B'), std::string::npos);  // no progress line off a terminal
  }
  const PipedResult coloured = RunPiped(with({"-q", "--color=always"}), "");
  // Only the nonzero error count is wrapped in bold red and a reset; the chunk count and the zero
  // warnings stay plain.
  EXPECT_NE(coloured.Out.find(bad.Path() + ": chunks=7 \x1B[1;31merrors=1\x1B[0m warnings=0\n"), std::string::npos)
      << coloured.Out;
}

// Runs the program with its stdout on a pseudo-terminal; returns what the terminal received.
std::string RunOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal. The
  // slave side can be opened only after grantpt and unlockpt have succeeded.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("pty");
  // ptsname returns a pointer to storage it reuses, so the name is copied at once.
  const std::string slave = ptsname(master);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The child opens the slave side itself and the parent never does, so the terminal has no other
  // user here once the child ends, and the read loop below can notice it.
  posix_spawn_file_actions_addopen(&actions, 1, slave.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The master was opened without close-on-exec, so the child has to close its copy explicitly.
  posix_spawn_file_actions_addclose(&actions, master);
  std::vector<std::string> all = {QUILLET_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Built from nothing instead of from environ, so TERM and NO_COLOR are exactly what the case
  // gives, and TERM can be absent altogether.
  std::vector<std::string> envStrings = {"PATH=/usr/bin:/bin"};
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, QUILLET_CLI_PATH, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start quillet-cli");
  // The output is read while the program runs (a terminal holds little), until the program has
  // ended and nothing is left.
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    int wstatus = 0;
    // Reached only when a read brought no data. WNOHANG returns 0 while the program is still
    // running, and the loop then carries on unless the read error is final.
    if (waitpid(pid, &wstatus, WNOHANG) == pid) break;
    if (n < 0 && errno != EINTR && errno != EAGAIN) {  // EIO: the program has closed the terminal
      // The terminal can close shortly before the process has ended, so this waits for it and
      // leaves no zombie behind.
      waitpid(pid, &wstatus, 0);
      break;
    }
  }
  close(master);
  return out;
}

TEST(CliBatch, ColourOnATerminalUnlessNoColorOrADumbTerminal) {
  // A file with an error is needed, because the red sequence searched for below marks a nonzero
  // error count.
  TempFile bad(kBadCrc, "bad.png");
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Env;
    bool Coloured;
  };
  const Case cases[] = {
      {{"-q"}, {"TERM=xterm"}, true},
      {{"--log=errors"}, {}, true},
      {{"-q"}, {"TERM=xterm", "NO_COLOR=1"}, false},
      {{"-q"}, {"TERM=xterm", "NO_COLOR="}, true},  // empty: as if unset
      {{"-q"}, {"TERM=dumb"}, false},
      {{"-q", "--color=never"}, {"TERM=xterm"}, false},
      {{"--json"}, {"TERM=xterm"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.Args;
    args.push_back(bad.Path());
    const std::string out = RunOnTerminal(args, c.Env);
    // Without this check, a run that printed nothing would pass the cases that expect no colour.
    EXPECT_NE(out.find(bad.Path()), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1B[1;31m") != std::string::npos, c.Coloured) << c.Args[0] << " " << out;
  }
}

TEST(CliBatch, AReaderThatClosesThePipeEndsTheRunQuietly) {
  TempFile clean(kClean, "clean.png");
  std::vector<std::string> args = {"--json", "-j", "2"};
  for (int i = 0; i < 3000; ++i) args.push_back(clean.Path());  // far more than a pipe's buffer
  // Whether SIGPIPE reaches the program or it is ignored (and writes fail with EPIPE), the
  // program ends as a filter does, killed by SIGPIPE, with nothing on stderr.
  for (const bool ignored : {false, true}) {
    struct sigaction old {}, ign {};
    ign.sa_handler = SIG_IGN;
    // An ignored signal stays ignored across exec, so setting it in the test process is how the
    // child comes to start with SIGPIPE ignored.
    if (ignored) sigaction(SIGPIPE, &ign, &old);
    const PipedResult r = RunPiped(args, "", 100);
    // Restored straight after the run, so the tests that follow get the earlier handling back.
    if (ignored) sigaction(SIGPIPE, &old, nullptr);
    // A negative status comes only from death by a signal, so a program that noticed EPIPE and
    // simply exited with an error code would fail here.
    EXPECT_EQ(r.Status, -SIGPIPE) << ignored;
    EXPECT_EQ(r.Err, "") << ignored;
  }
}

}  // namespace
}  // namespace quillet::cli::test
