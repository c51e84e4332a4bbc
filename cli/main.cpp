// quillet-cli: checks PNG files from the command line, with the engine of the desktop program.
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <limits>
#include <map>

#include "QuilletVersion.h"
#include "cli/Color.h"
#include "cli/Explain.h"
#include "cli/Inputs.h"
#include "cli/Output.h"
#include "cli/Pipe.h"
#include "cli/Progress.h"
#include "cli/Prompt.h"
#include "cli/Regional.h"
#include "cli/Runner.h"
#include "cli/Spill.h"
#include "cli/Stdout.h"
#include "report/Text.h"
#include "cli/Totals.h"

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
    "  66  the file list of --files-from could not be read\n"
    "  74  the output could not be written";

}  // namespace

int main(int argc, char** argv) {
  using namespace quillet::cli;
  using quillet::DisplayName;
  std::setlocale(LC_ALL, "");
  // A file grown to the size limit (ulimit -f) makes the write fail instead of ending the
  // program: output that waits in a temporary file then stays in memory, and a full output
  // file ends the run with status 74 after its last complete line.
  std::signal(SIGXFSZ, SIG_IGN);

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
  InputOptions inputOptions;
  std::string filesFrom;
  bool nulSeparated = false, problems = false, noTotals = false, noProgress = false;
  bool png3 = false;
  std::string colorName = "auto";
  std::string explainCode;

  app.add_option("FILE", files,
                 "PNG files to check (a shortcut file is followed to its target); - reads one from standard input");
  app.add_flag("-r,--recursive", inputOptions.Recursive,
               "check the files under each directory named: *.png and *.apng, in sorted order");
  app.add_flag("--all-files", inputOptions.AllFiles, "with -r, every regular file, whatever its name");
  app.add_flag("--follow", inputOptions.Follow, "with -r, follow symbolic links inside the trees");
  app.add_option("--files-from", filesFrom, "also check the files named in FILE, one a line (- for standard input)")
      ->type_name("FILE");
  app.add_flag("-0,--null", nulSeparated, "the names of --files-from are separated by NUL bytes, not line ends");
  app.add_flag("--problems", problems, "write only the files with an error, a warning or an early end");
  app.add_option("--color", colorName, "colour on a terminal: auto (default; off when NO_COLOR is set), always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  app.add_flag("--no-totals", noTotals, "no totals line on stderr after a batch");
  app.add_flag("--no-progress", noProgress, "no progress line on a terminal's stderr during a long batch");
  app.add_flag("--png3", png3,
               "check by the PNG Third Edition (2025) and its registered extensions: APNG, iCCP, sRGB, iTXt, "
               "eXIf, cICP, mDCV, cLLI and more are validated instead of listed as unknown chunks");
  auto* jsonOpt = app.add_flag("--json", json, "one JSON object per file, one per line");
  auto* quietOpt = app.add_flag("-q,--quiet", quiet, "one summary line per file");
  auto* logOpt = app.add_option("--log", logView, "log view: complete, errors, warnings, errors-warnings or none")
                     ->check(CLI::IsMember({"complete", "errors", "warnings", "errors-warnings", "none"}));
  auto* chunkOpt = app.add_option("--chunk", detailsChunk, "show the details of chunk N instead of the log")
                       ->type_name("N")
                       // CLI11's PositiveNumber states its range as doubles up to 1.8e308.
                       ->check(CLI::Range(1, std::numeric_limits<int>::max()).description("POSITIVE"));
  auto* gridOpt = app.add_flag("--grid", grid, "also list the chunks as a table");
  app.add_option("--prompt", promptName,
                 "how to answer 'Try to continue decoding?': yes (the default), no, or ask (reads y/n "
                 "from stdin)")
      ->check(CLI::IsMember({"ask", "yes", "no"}));
  app.add_option("-j,--jobs", jobs, "check N files at once")->type_name("N")->check(CLI::Range(1, 256));
  auto* explainOpt = app.add_option("--explain", explainCode,
                                    "describe the message code CODE (the \"code\" of a JSON message): its rule, the "
                                    "section of the standard and the texts that carry it")
                         ->type_name("CODE");
  jsonOpt->excludes(quietOpt)->excludes(logOpt)->excludes(chunkOpt)->excludes(gridOpt);
  quietOpt->excludes(logOpt)->excludes(chunkOpt)->excludes(gridOpt);
  chunkOpt->excludes(logOpt);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kUsageError;
  }

  // Each job holds one checked file open at a time, and may hold a temporary file for output
  // that waits (see cli/Spill.h). More jobs than the process may hold open files would make
  // readable files fail to open ("Can't access file!"); the jobs are kept within that limit,
  // leaving room for the standard streams and the run's other files.
  if (struct rlimit descriptors{}; getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY) {
    constexpr rlim_t kReserved = 16;
    const rlim_t room = descriptors.rlim_cur > kReserved + 2 ? descriptors.rlim_cur - kReserved : 2;
    jobs = static_cast<int>(std::clamp<rlim_t>(room / 2, 1, static_cast<rlim_t>(jobs)));
    // The rest is for the temporary files of output that waits, however many runs wait.
    Spill::SetFileBudget(static_cast<int>(std::min<rlim_t>(room - static_cast<rlim_t>(jobs), 4096)));
  } else {
    Spill::SetFileBudget(4096);
  }

  const auto usage = [](const std::string& text) {
    std::fputs(("quillet-cli: " + text + "\nRun with --help for more information.\n").c_str(), stderr);
    return kUsageError;
  };
  if (explainOpt->count() > 0) {
    if (!files.empty() || !filesFrom.empty()) return usage("--explain takes no files");
    const std::string text = ExplainText(explainCode);
    if (text.empty()) return usage("unknown message code '" + explainCode + "' (docs/messages.md lists them)");
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  if (std::count(files.begin(), files.end(), "-") > 1) return usage("standard input (-) can be checked only once");
  const bool stdinNamed = std::find(files.begin(), files.end(), "-") != files.end();
  if (stdinNamed && filesFrom == "-") return usage("standard input cannot be both a PNG file (-) and the file list");
  if ((stdinNamed || filesFrom == "-") && promptName == "ask")
    return usage("--prompt=ask reads its answers from standard input, which holds the input");
  if (nulSeparated && filesFrom.empty()) return usage("-0 needs --files-from");
  if (files.empty() && filesFrom.empty())
    return usage("no file to check: name files, directories with -r, or a list with --files-from");
  std::vector<Input> inputs;
  if (!GatherInputs(files, filesFrom, nulSeparated, inputOptions, std::cin, inputs)) {
    std::fputs(("quillet-cli: " + DisplayName(filesFrom) + ": cannot read the file list\n").c_str(), stderr);
    return 66;  // EX_NOINPUT
  }
  std::vector<std::string> names;
  names.reserve(inputs.size());
  for (const Input& in : inputs) names.push_back(in.Name);

  // A PNG from standard input is read whole before the checks start.
  std::vector<uint8_t> stdinBytes;
  StdinRead stdinState = StdinRead::Ok;
  if (stdinNamed) stdinState = ReadAllInput(STDIN_FILENO, stdinBytes);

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
  // The output is written in whole lines a block at a time, except on a terminal, where each
  // line shows at once. A question on stderr comes after the output of every file before it.
  // A write that fails ends the program: at once and quietly for a closed pipe, otherwise with
  // exit status 74; the output then ends after its last complete line.
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  LineOutput out(STDOUT_FILENO, terminal ? 0 : std::size_t{1} << 16);
  const bool errTerminal = isatty(STDERR_FILENO) != 0;
  // No progress line while questions may come: they are asked on the same terminal, from the
  // checking threads.
  Progress progress(stderr, inputs.size(), errTerminal && !noProgress && mode != PromptMode::Ask);
  const auto outputFailed = [&out, &progress] {
    if (PipeClosed(out.Error())) EndOnClosedPipe();
    progress.Clear();
    std::fputs("quillet-cli: cannot write the output\n", stderr);
    std::fflush(stderr);
    _exit(kOutputError);  // the workers may still be checking: no clean-up is due
  };
  const auto flushOut = [&out, &outputFailed] {
    if (!out.Flush()) outputFailed();
  };
  const Prompter asking = MakePrompter(mode, std::cin, std::cerr);
  const Prompter prompter = mode != PromptMode::Ask ? asking : Prompter([&asking, &flushOut](const std::string& file, const std::string& text) {
    flushOut();
    return asking(file, text);
  });
  const quillet::RegionalSettings regional = LocaleRegional();

  int status = 0;
  const ColorMode colorMode = colorName == "always" ? ColorMode::Always : colorName == "never" ? ColorMode::Never : ColorMode::Auto;
  const bool color = options.Format != OutputFormat::Json &&
                     UseColor(colorMode, terminal, std::getenv("NO_COLOR"), std::getenv("TERM"));
  LineColorizer colorizer(options.Format == OutputFormat::Quiet);
  const auto writeOut = [&out, &outputFailed](std::string_view piece) {
    if (!out.Write(piece)) outputFailed();
  };
  const auto toStdout = [&](std::string_view piece) {
    if (terminal) progress.Clear();
    if (color) {
      writeOut(colorizer.Apply(piece));
    } else {
      writeOut(piece);
    }
  };
  const auto toStderr = [&progress, &flushOut](std::string_view piece) {
    progress.Clear();
    flushOut();  // stdout and stderr keep their order when they go to the same place
    std::fwrite(piece.data(), 1, piece.size(), stderr);
  };
  Totals totals;
  std::size_t shown = 0;  // files written to stdout
  // Off a terminal, the output is flushed at least every kFlushPeriod while files are being
  // written, and whenever the writer waits for a file still being checked, so a long run streams.
  constexpr auto kFlushPeriod = std::chrono::milliseconds(50);
  auto lastFlush = std::chrono::steady_clock::now();
  const auto flush = [&lastFlush, &flushOut] {
    flushOut();
    lastFlush = std::chrono::steady_clock::now();
  };
  // Quiet and JSON output need no row kept: a file of a million chunks is checked in the memory
  // of the rows not final yet. When files are checked one after another, JSON goes out while
  // its file is checked; with several at once, or when only files with problems are written, a
  // file's chunks wait in its run for its turn.
  const bool oneByOne = (jobs <= 1 || names.size() <= 1) && !problems;
  RunSetUp setUp;
  if (StreamsRows(options))
    setUp = [&options, oneByOne, toStdout](FileRun& run) { StreamRows(run, options, oneByOne ? TextSink(toStdout) : TextSink()); };
  RunFiles<std::unique_ptr<FileRun>>(
      names, jobs,
      [&](std::size_t index, const std::string& name) -> std::unique_ptr<FileRun> {
        try {
          // One check context per thread, kept from file to file.
          thread_local std::unique_ptr<quillet::CheckContext> context;
          if (!context) context = std::make_unique<quillet::CheckContext>();
          context->Png3 = png3;
          if (inputs[index].Stdin) {
            // Unread standard input is as a file that cannot be opened.
            if (stdinState != StdinRead::Ok) return CheckOneFile("", prompter, regional, context.get(), setUp);
            return CheckOneBuffer(name, stdinBytes.data(), stdinBytes.size(), prompter, regional, context.get(), setUp);
          }
          return CheckOneFile(name, prompter, regional, context.get(), setUp);
        } catch (const std::exception&) {
          return nullptr;  // no memory even for the check context
        }
      },
      [&](std::size_t index, std::unique_ptr<FileRun>& run) {
        totals.Add(run.get());
        if (inputs[index].Stdin && stdinState != StdinRead::Ok) {
          toStderr(stdinState == StdinRead::TooLarge
                       ? "quillet-cli: -: standard input holds more than 1 GiB; save it to a file and name that\n"
                       : "quillet-cli: -: cannot read standard input\n");
          if (run) run->View.FileLabel = "-";
        }
        if (run && problems && !HasProblem(*run)) {
          progress.Done();
          return;
        }
        if (shown++ > 0 && options.Format == OutputFormat::Text) toStdout("\n");
        if (run) {
          status = std::max(status, WriteFile(*run, options, toStdout, toStderr));
        } else {
          status = 2;
          toStderr("quillet-cli: " + DisplayName(names[index]) + ": Fatal internal error!\n");
        }
        progress.Done();
        if (terminal || std::chrono::steady_clock::now() - lastFlush >= kFlushPeriod) flush();
      },
      [&] {
        flush();
        progress.Tick();  // a long file keeps the time running
      });
  progress.Clear();
  if (color) writeOut(colorizer.Finish());
  if (!out.Flush(true)) outputFailed();
  if (totals.Files > 1 && !noTotals) toStderr(TotalsLine(totals));
  return status;
}
