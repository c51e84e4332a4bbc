// Running a valid config: the files gathered, checked on the jobs asked for, and written in order.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/CheckOneFile.h"
#include "cli/Config.h"
#include "cli/Explain.h"
#include "cli/Pipe.h"
#include "cli/Progress.h"
#include "cli/Regional.h"
#include "cli/Runner.h"
#include "cli/Spill.h"
#include "cli/Stdout.h"
#include "cli/Totals.h"
#include "report/Text.h"

namespace quillet::cli {

ExitStatus RunConfig(const Config& config) {
  if (config.Explain) {
    std::fputs(ExplainText(*config.Explain).c_str(), stdout);
    return std::fflush(stdout) == 0 ? ExitStatus::Clean : ExitStatus::OutputFailed;
  }
  if (config.Search) return RunSearch(config);
  if (!config.RepairOut.empty()) return RunRepair(config);
  int jobs = config.Jobs;
  OutputOptions options = config.Output;
  const PromptMode mode = config.Prompt;
  const auto& files = config.Files;
  const bool stdinNamed = std::find(files.begin(), files.end(), "-") != files.end();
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

  std::vector<Input> inputs;
  if (!GatherInputs(files, config.FilesFrom, config.NulSeparated, config.Inputs, std::cin, inputs)) {
    std::fputs(("quillet-cli: " + DisplayName(config.FilesFrom) + ": cannot read the file list\n").c_str(), stderr);
    return ExitStatus::NoInput;
  }
  std::vector<std::string> names;
  names.reserve(inputs.size());
  for (const Input& in : inputs) names.push_back(in.Name);

  // A PNG from standard input is read whole before the checks start.
  std::vector<uint8_t> stdinBytes;
  StdinRead stdinState = StdinRead::Ok;
  if (stdinNamed) stdinState = ReadAllInput(STDIN_FILENO, stdinBytes);

  // The output is written in whole lines a block at a time, except on a terminal, where each
  // line shows at once. A question on stderr comes after the output of every file before it.
  // A write that fails ends the program: at once and quietly for a closed pipe, otherwise with
  // exit status 74; the output then ends after its last complete line.
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  LineOutput out(STDOUT_FILENO, terminal ? 0 : std::size_t{1} << 16);
  CutOutputOnSignals(out);
  const bool errTerminal = isatty(STDERR_FILENO) != 0;
  // No progress line while questions may come: they are asked on the same terminal, from the
  // checking threads.
  Progress progress(stderr, inputs.size(), errTerminal && !config.NoProgress && mode != PromptMode::Ask);
  const auto outputFailed = [&out, &progress] {
    if (PipeClosed(out.Error())) EndOnClosedPipe();
    progress.Clear();
    std::fputs("quillet-cli: cannot write the output\n", stderr);
    std::fflush(stderr);
    _exit(static_cast<int>(ExitStatus::OutputFailed));  // the workers may still be checking: no clean-up is due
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

  ExitStatus status = ExitStatus::Clean;
  options.Color = options.Format != OutputFormat::Json &&
                  UseColor(config.Color, terminal, std::getenv("NO_COLOR"), std::getenv("TERM"));
  const auto writeOut = [&out, &outputFailed](std::string_view piece) {
    if (!out.Write(piece)) outputFailed();
  };
  const auto toStdout = [&](std::string_view piece) {
    if (terminal) progress.Clear();
    writeOut(piece);
  };
  const auto toStderr = [&progress, &flushOut](std::string_view piece) {
    progress.Clear();
    flushOut();  // stdout and stderr keep their order when they go to the same place
    std::fwrite(piece.data(), 1, piece.size(), stderr);
  };
  Totals totals;
  std::size_t shown = 0;  // files written to stdout
  // Said once a run, after the first file whose chunks only the PNG3 mode checks; -q and JSON,
  // which scripts read, say nothing of it.
  bool png3Hint = !config.Png3 && options.Format != OutputFormat::Json && options.Format != OutputFormat::Quiet;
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
  const bool oneByOne = (jobs <= 1 || names.size() <= 1) && !config.Problems;
  // The threads of -j that no worker uses are lent to the image data of the files being checked.
  quillet::ThreadBudget spareThreads;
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
          context->Png3 = config.Png3;
          context->Threads = &spareThreads;
          if (inputs[index].Stdin) {
            // Unread standard input is as a file that cannot be opened.
            if (stdinState != StdinRead::Ok) return CheckOneFile("", prompter, regional, context.get(), setUp);
            auto run = CheckOneBuffer(name, stdinBytes.data(), stdinBytes.size(), prompter, regional, context.get(), setUp);
            if (config.Diagnose) DiagnoseRun(*run, name, &stdinBytes);
            if (options.Format == OutputFormat::Show) ReadShownPalette(*run, &stdinBytes);
            return run;
          }
          auto run = CheckOneFile(name, prompter, regional, context.get(), setUp);
          if (config.Diagnose) DiagnoseRun(*run, name, nullptr);
          if (options.Format == OutputFormat::Show) ReadShownPalette(*run, nullptr);
          return run;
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
          if (run) run->View.Name = "-";
        }
        if (run && config.Problems && !HasProblem(*run)) {
          progress.Done();
          return;
        }
        if (shown++ > 0 && options.Format == OutputFormat::Text) toStdout("\n");
        if (run) {
          status = Worse(status, WriteFile(*run, options, toStdout, toStderr));
        } else {
          status = Worse(status, ExitStatus::EndedEarly);
          toStderr("quillet-cli: " + DisplayName(names[index]) + ": Fatal internal error!\n");
        }
        if (png3Hint && run && !run->Png3OnlyTypes.empty()) {
          png3Hint = false;
          toStderr("quillet-cli: " + DisplayName(names[index]) + " has chunks that only the PNG Third Edition mode checks (" +
                   run->Png3OnlyTypes + "): --png3 checks them, QUILLET_PNG3=1 makes it the default\n");
        }
        progress.Done();
        if (terminal || std::chrono::steady_clock::now() - lastFlush >= kFlushPeriod) flush();
      },
      [&] {
        flush();
        progress.Tick();  // a long file keeps the time running
      },
      &spareThreads);
  progress.Clear();
  if (!out.Flush(true)) outputFailed();
  if (totals.Files > 1 && !config.NoTotals) toStderr(TotalsLine(totals));
  return status;
}

}  // namespace quillet::cli
