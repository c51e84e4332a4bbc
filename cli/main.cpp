// quillet-cli: checks PNG files from the command line, with the engine of the desktop program.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <map>

#include "QuilletVersion.h"
#include "cli/Output.h"
#include "cli/Prompt.h"
#include "cli/Regional.h"
#include "cli/Runner.h"
#include "cli/Text.h"

namespace {

constexpr int kUsageError = 64;   // EX_USAGE
constexpr int kOutputError = 74;  // EX_IOERR

constexpr const char* kFooter =
    "Exit status:\n"
    "  0   every file was checked to the end without an error message\n"
    "  1   some file has an error message\n"
    "  2   the check of some file ended early (the reason is written to stderr)\n"
    "  3   --chunk=N: some file has no chunk N (said on stderr; 3 wins over 2 and 1)\n"
    "  64  usage error\n"
    "  74  the output could not be written";

}  // namespace

int main(int argc, char** argv) {
  using namespace quillet::cli;
  std::setlocale(LC_ALL, "");

  CLI::App app{"Checks PNG files chunk by chunk: signature, lengths, type bytes, CRCs, chunk order\n"
               "and the contents of the known chunk types, and lists what it finds.",
               "quillet-cli"};
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("quillet-cli ") + QUILLET_VERSION);

  std::vector<std::string> files;
  bool json = false, quiet = false, grid = false;
  std::string logView = "complete";
  int detailsChunk = 0;
  std::string promptName;
  int jobs = 1;

  app.add_option("FILE", files, "PNG files to check (a shortcut file is followed to its target)")->required();
  auto* jsonOpt = app.add_flag("--json", json, "one JSON object per file, one per line");
  auto* quietOpt = app.add_flag("-q,--quiet", quiet, "one summary line per file");
  auto* logOpt = app.add_option("--log", logView, "log view: complete, errors, warnings, errors-warnings or none")
                     ->check(CLI::IsMember({"complete", "errors", "warnings", "errors-warnings", "none"}));
  auto* chunkOpt = app.add_option("--chunk", detailsChunk, "show the details of chunk N instead of the log")
                       ->type_name("N")
                       ->check(CLI::PositiveNumber);
  auto* gridOpt = app.add_flag("--grid", grid, "also list the chunks as a table");
  app.add_option("--prompt", promptName,
                 "how to answer 'Try to continue decoding?': yes (the default), no, or ask (reads y/n "
                 "from stdin)")
      ->check(CLI::IsMember({"ask", "yes", "no"}));
  app.add_option("-j,--jobs", jobs, "check N files at once")->type_name("N")->check(CLI::Range(1, 256));
  jsonOpt->excludes(quietOpt)->excludes(logOpt)->excludes(chunkOpt)->excludes(gridOpt);
  quietOpt->excludes(logOpt)->excludes(chunkOpt)->excludes(gridOpt);
  chunkOpt->excludes(logOpt);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kUsageError;
  }

  static const std::map<std::string, uint16_t> kMasks = {{"complete", quillet::MaskCompleteLog},
                                                         {"errors", quillet::MaskErrorsOnly},
                                                         {"warnings", quillet::MaskWarningsOnly},
                                                         {"errors-warnings", quillet::MaskErrorsWarnings},
                                                         {"none", 0}};
  OutputOptions options;
  options.Format = json ? OutputFormat::Json : quiet ? OutputFormat::Quiet : OutputFormat::Text;
  options.ShowLog = logView != "none";
  options.LogMask = kMasks.at(logView);
  options.DetailsChunk = detailsChunk;
  options.Grid = grid;

  // A batch never stops to ask unless asked to: every answer is recorded in the output anyway.
  PromptMode mode = PromptMode::Yes;
  if (promptName == "ask") mode = PromptMode::Ask;
  if (promptName == "no") mode = PromptMode::No;
  // The output is buffered and written a block at a time, except on a terminal, where each
  // file's output shows as soon as the file is done. A question on stderr comes after the
  // output of every file before it.
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  if (!terminal) std::setvbuf(stdout, nullptr, _IOFBF, std::size_t{1} << 16);
  const Prompter asking = MakePrompter(mode, std::cin, std::cerr);
  const Prompter prompter = mode != PromptMode::Ask ? asking : Prompter([&asking](const std::string& file, const std::string& text) {
    std::fflush(stdout);
    return asking(file, text);
  });
  const quillet::RegionalSettings regional = LocaleRegional();

  int status = 0;
  const auto toStdout = [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); };
  const auto toStderr = [](std::string_view piece) {
    std::fflush(stdout);  // stdout and stderr keep their order when they go to the same place
    std::fwrite(piece.data(), 1, piece.size(), stderr);
  };
  // Off a terminal, the output is flushed at least every kFlushPeriod while files are being
  // written, and whenever the writer waits for a file still being checked, so a long run streams.
  constexpr auto kFlushPeriod = std::chrono::milliseconds(50);
  auto lastFlush = std::chrono::steady_clock::now();
  const auto flush = [&lastFlush] {
    std::fflush(stdout);
    lastFlush = std::chrono::steady_clock::now();
  };
  RunFiles<std::unique_ptr<FileRun>>(
      files, jobs,
      [&](std::size_t, const std::string& name) -> std::unique_ptr<FileRun> {
        try {
          // One check context per thread, kept from file to file.
          thread_local std::unique_ptr<quillet::CheckContext> context;
          if (!context) context = std::make_unique<quillet::CheckContext>();
          return CheckOneFile(name, prompter, regional, context.get());
        } catch (const std::exception&) {
          return nullptr;  // no memory even for the check context
        }
      },
      [&](std::size_t index, std::unique_ptr<FileRun>& run) {
        if (index > 0 && options.Format == OutputFormat::Text) toStdout("\n");
        if (run) {
          status = std::max(status, WriteFile(*run, options, toStdout, toStderr));
        } else {
          status = 2;
          toStderr("quillet-cli: " + DisplayName(files[index]) + ": Fatal internal error!\n");
        }
        if (terminal || std::chrono::steady_clock::now() - lastFlush >= kFlushPeriod) flush();
      },
      flush);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    toStderr("quillet-cli: cannot write the output\n");
    return kOutputError;
  }
  return status;
}
