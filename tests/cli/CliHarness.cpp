/*
 * Runs the built program as a child process and hands back its exit status and output, and also
 * checks bytes inside the test process itself. Both ways of running it share one spawn step and
 * differ in what the child opens as standard input: a file holding the input, or the slave side of
 * a pseudo-terminal. Output goes to files instead of pipes, so the parent can wait for the child
 * to end and read afterwards, with no full pipe to block either side.
 */
#include "tests/cli/CliHarness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quillet::cli::test {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program with stdin opened from `stdinPath`; stdout and stderr go to files in `dir`.
CliResult Spawn(const std::vector<std::string>& args, const std::string& stdinPath, const std::string& dir) {
  const std::string outPath = dir + "/stdout", errPath = dir + "/stderr";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDWR, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> all = {QUILLET_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `all`, which must not grow or change until the spawn
  // call has returned.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, QUILLET_CLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start quillet-cli");
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  CliResult result;
  // A child killed by a signal gives 128 plus the signal number, as shells report it: SIGSEGV (11)
  // gives 139, which no expected exit status equals.
  result.Status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.Out = ReadAll(outPath);
  result.Err = ReadAll(errPath);
  return result;
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& input) {
  quillet::test::TempFile in(Bytes(input.begin(), input.end()), "stdin");
  return Spawn(args, in.Path(), std::filesystem::path(in.Path()).parent_path().string());
}

CliResult RunCliOnTerminal(const std::vector<std::string>& args, const std::string& input) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  const std::string slave = ptsname(master);
  // Typed ahead: the line waits in the terminal's input queue for whoever reads it.
  if (write(master, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("cannot type into the pseudo-terminal");
  // Only the directory of this file is used, as the place for the two output files.
  quillet::test::TempFile dir(Bytes{}, "unused");
  CliResult result = Spawn(args, slave, std::filesystem::path(dir.Path()).parent_path().string());
  // The master stays open until the child has ended, because closing it sooner would hang up the
  // terminal under the child.
  close(master);
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line end still counts, while a final line end adds no empty line:
    // "a\n\nb\n" gives "a", "" and "b".
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

CheckedBytes CheckCliBytes(const Bytes& file, bool answer) {
  CheckedBytes out;
  out.File = std::make_unique<quillet::test::TempFile>(file);
  RegionalSettings regional;
  regional.ShortDate = [](const LocalDateTime&) { return std::string("D"); };
  regional.LongTime = [](const LocalDateTime&) { return std::string("T"); };
  out.Run = CheckOneFile(
      out.File->Path(), [answer](const std::string&, const std::string&) { return answer; }, regional);
  return out;
}

}  // namespace quillet::cli::test
