// The options of quillet-cli into a config, and the rules between them.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <thread>

#include "QuilletVersion.h"
#include "cli/Config.h"
#include "cli/Explain.h"
#include "engine/LogView.h"

namespace quillet::cli {

namespace {

// Built from ExitStatusTexts, so a status added to that table shows up in --help without a change
// here.
std::string Footer() {
  std::string text = "Exit status:";
  for (const ExitStatusText& s : ExitStatusTexts) {
    std::string code = std::to_string(static_cast<int>(s.Status));
    // Pads the code to four characters so that the texts line up: "0" gets three blanks, "64" two.
    // A code longer than four characters would be cut.
    code.resize(4, ' ');
    text += "\n  " + code + s.Text;
  }
  return text;
}

// The options whose values are names, as given; turned into the config's values after parsing.
struct Names {
  bool Json = false, Quiet = false, Grid = false, OneLine = false;
  std::string Color = "auto";
  // Stays empty when --prompt is not given, which ApplyNames turns into yes.
  std::string Prompt;
  // 0 means that --chunk was not given; the option's range starts at 1, so the user cannot enter
  // it.
  int DetailsChunk = 0;
  std::string Explain;
  // Kept apart from the text, so that an empty value still counts as given and is looked up as a
  // code.
  bool ExplainGiven = false;
  bool Png3 = false, NoPng3 = false;
  std::string Show;
};

// Ties each option to a field of `config` or `names`. CLI11 keeps references to these fields and
// writes them during the parse, so both objects must outlive the call to app.parse.
void AddOptions(CLI::App& app, Config& config, Names& names) {
  app.footer(Footer());
  app.set_version_flag("--version", std::string("quillet-cli ") + QUILLET_VERSION);
  app.add_option("FILE", config.Files,
                 "PNG files to check (a shortcut file is followed to its target); - reads one from standard input");
  app.add_flag("-r,--recursive", config.Inputs.Recursive,
               "check the files under each directory named: *.png and *.apng, in sorted order");
  app.add_flag("--all-files", config.Inputs.AllFiles, "with -r, every regular file, whatever its name");
  app.add_flag("--follow", config.Inputs.Follow, "with -r, follow symbolic links inside the trees");
  app.add_option("--files-from", config.FilesFrom, "also check the files named in FILE, one a line (- for standard input)")
      ->type_name("FILE");
  app.add_flag("-0,--null", config.NulSeparated, "the names of --files-from are separated by NUL bytes, not line ends");
  app.add_flag("--problems", config.Problems, "write only the files with an error, a warning or an early end");
  // The check rejects other names during the parse, so ApplyNames can take whatever is neither
  // always nor never as auto.
  app.add_option("--color", names.Color, "colour on a terminal: auto (default; off when NO_COLOR is set), always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  app.add_flag("--no-totals", config.NoTotals, "no totals line on stderr after a batch");
  app.add_flag("--no-progress", config.NoProgress, "no progress line on a terminal's stderr during a long batch");
  auto* png3Opt = app.add_flag("--png3", names.Png3,
                                "check by the PNG Third Edition (2025) and its registered extensions: APNG, iCCP, sRGB, "
                                "iTXt, eXIf, cICP, mDCV, cLLI and more are validated instead of listed as unknown "
                                "chunks (the default with QUILLET_PNG3=1 or the desktop program's option)");
  auto* noPng3Opt = app.add_flag("--no-png3", names.NoPng3, "check by the classic rules, whatever QUILLET_PNG3 or the settings say");
  // An exclusion works in both directions in CLI11, so stating it on one of the two options is
  // enough.
  png3Opt->excludes(noPng3Opt);
  auto* jsonOpt = app.add_flag("--json", names.Json, "one JSON object per file, one per line");
  auto* quietOpt = app.add_flag("-q,--quiet", names.Quiet, "one summary line per file");
  auto* oneLineOpt = app.add_flag("--oneline", names.OneLine,
                                  "one line per file as pngcheck writes it: OK or ERROR, the image's size, color type, "
                                  "bit depth, interlace and compression, and the first error with its chunk");
  // Each name allowed here needs an entry in kMasks of ApplyNames, whose at() throws for a name it
  // does not have. The same holds for the default in Config::LogView.
  auto* logOpt = app.add_option("--log", config.LogView, "log view: complete, errors, warnings, errors-warnings or none")
                     ->check(CLI::IsMember({"complete", "errors", "warnings", "errors-warnings", "none"}));
  auto* chunkOpt = app.add_option("--chunk", names.DetailsChunk, "show the details of chunk N instead of the log")
                       ->type_name("N")
                       // CLI11's PositiveNumber states its range as doubles up to 1.8e308.
                       ->check(CLI::Range(1, std::numeric_limits<int>::max()).description("POSITIVE"));
  auto* gridOpt = app.add_flag("--grid", names.Grid, "also list the chunks as a table");
  app.add_option("--prompt", names.Prompt,
                 "how to answer 'Try to continue decoding?': yes (the default), no, or ask (reads y/n "
                 "from stdin)")
      ->check(CLI::IsMember({"ask", "yes", "no"}));
  // 0 passes the range check and is replaced by the number of cores in ParseCommandLine, after the
  // parse.
  app.add_option("-j,--jobs", config.Jobs, "check N files at once, on N threads that a big file may share; 0: as many as the machine has cores")
      ->type_name("N")
      ->check(CLI::Range(0, 256));
  app.add_option("--explain", names.Explain,
                 "describe the message code CODE (the \"code\" of a JSON message): its rule, the section of "
                 "the standard and the texts that carry it")
      ->type_name("CODE")
      ->each([&names](const std::string&) { names.ExplainGiven = true; });
  app.add_flag("--diagnose", config.Diagnose,
               "after a check that finds something wrong, name the likely cause (cut off, line ends converted, "
               "a flipped bit, a zeroed block, data after IEND, a wrong length) with its byte range");
  app.add_flag("--search", config.Search,
               "find the PNG files inside each file named (a disk image, a document, a dump): offset, size and "
               "verdict of each");
  app.add_option("--extract", config.ExtractDir, "with --search, write each PNG found into DIR")->type_name("DIR");
  app.add_option("--repair", config.RepairOut,
                 "write a repaired copy of the one file named to OUT (never over it), with proven fixes only "
                 "unless asked otherwise, and a receipt")
      ->type_name("OUT");
  app.add_option("--receipt", config.ReceiptFile, "with --repair, write the receipt (JSON) to FILE (default OUT.receipt.json)")
      ->type_name("FILE");
  app.add_option("--keep-trailing", config.KeepTrailing, "with --repair, save the bytes after IEND that are taken off to FILE")
      ->type_name("FILE");
  app.add_flag("--trust-data", config.TrustData, "with --repair, recompute the CRCs no proven fix mends (unproven)");
  app.add_flag("--drop-broken", config.DropBroken, "with --repair, drop broken ancillary chunks (unproven)");
  app.add_flag("--salvage", config.Salvage,
               "with --repair, re-encode image data that is cut off or broken from its decodable rows, the rest "
               "filled (changes pixels)");
  auto* showOpt = app.add_option("--show", names.Show,
                                 "print only a palette's entries (palette) or the text chunks' contents (text)")
                      ->type_name("WHAT")
                      ->check(CLI::IsMember({"palette", "text"}));
  // Each line from here on names only the pairs that the lines above it have not covered. The
  // pairs left free are --grid with --log and --grid with --chunk.
  showOpt->excludes(jsonOpt)->excludes(quietOpt)->excludes(oneLineOpt)->excludes(logOpt)->excludes(chunkOpt)->excludes(gridOpt);
  oneLineOpt->excludes(jsonOpt)->excludes(quietOpt)->excludes(logOpt)->excludes(chunkOpt)->excludes(gridOpt);
  jsonOpt->excludes(quietOpt)->excludes(logOpt)->excludes(chunkOpt)->excludes(gridOpt);
  quietOpt->excludes(logOpt)->excludes(chunkOpt)->excludes(gridOpt);
  chunkOpt->excludes(logOpt);
}

// Turns the names into values once the parse has succeeded; the membership checks have then run,
// and the comparisons below rely on them.
void ApplyNames(const Names& names, Config& config) {
  static const std::map<std::string, uint16_t> kMasks = {{"complete", MaskCompleteLog},
                                                         {"errors", MaskErrorsOnly},
                                                         {"warnings", MaskWarningsOnly},
                                                         {"errors-warnings", MaskErrorsWarnings},
                                                         {"none", 0}};
  OutputOptions& out = config.Output;
  // The exclusions let at most one of these four be set, so the order of the tests does not
  // matter; with none set the format is Text.
  out.Format = names.Json      ? OutputFormat::Json
               : names.Quiet   ? OutputFormat::Quiet
               : names.OneLine ? OutputFormat::OneLine
               : !names.Show.empty() ? OutputFormat::Show
                               : OutputFormat::Text;
  // Palette is also the result when --show is not given; the value has a meaning only with
  // OutputFormat::Show.
  out.Show = names.Show == "text" ? ShowKind::Text : ShowKind::Palette;
  out.ShowLog = config.LogView != "none";
  out.LogMask = kMasks.at(config.LogView);
  out.DetailsChunk = names.DetailsChunk;
  out.Grid = names.Grid;
  config.Color = names.Color == "always" ? ColorMode::Always : names.Color == "never" ? ColorMode::Never : ColorMode::Auto;
  if (names.ExplainGiven) config.Explain = names.Explain;
  // Without either flag config.Png3 keeps its value, and Png3Given stays false to tell that
  // nothing was chosen. The flags exclude each other, so names.Png3 alone is the answer: --no-png3
  // leaves it false.
  if (names.Png3 || names.NoPng3) config.Png3 = names.Png3;
  config.Png3Given = names.Png3 || names.NoPng3;
  config.Prompt = names.Prompt == "ask" ? PromptMode::Ask : names.Prompt == "no" ? PromptMode::No : PromptMode::Yes;
}

}  // namespace

// Parses, converts the names, then settles the number of jobs. The parse writes straight into
// `config`, so after a returned status it may be partly filled and must not be run. An empty
// result means only that the parse succeeded: the rules between options are left to
// ValidateConfig.
std::optional<ExitStatus> ParseCommandLine(int argc, const char* const* argv, Config& config) {
  CLI::App app{"Checks PNG files chunk by chunk: signature, lengths, type bytes, CRCs, chunk order\n"
               "and the contents of the known chunk types, and lists what it finds.",
               "quillet-cli"};
  Names names;
  AddOptions(app, config, names);
  // A usage error says whose it is, as every other message of the program does.
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("quillet-cli: ") + e.what() + "\nRun with --help for more information.\n";
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help and --version too, with exit code 0. app.exit writes the text and
    // returns the code; its various non-zero codes all become Usage.
    return app.exit(e) == 0 ? ExitStatus::Clean : ExitStatus::Usage;
  }
  ApplyNames(names, config);
  // hardware_concurrency may return 0 when the number is unknown, which the clamp raises to 1. The
  // upper bound is that of --jobs: 8 cores give 8, 300 give 256.
  if (config.Jobs == 0) config.Jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 256u));
  return std::nullopt;
}

// Returns the message of the first rule broken, so the order decides which one the user sees. Some
// rules also depend on an earlier one having passed.
std::string ValidateConfig(const Config& config) {
  const auto& files = config.Files;
  // Comes first because --explain runs without files, which a rule further down would refuse. The
  // return skips all the other rules.
  if (config.Explain) {
    if (!files.empty() || !config.FilesFrom.empty()) return "--explain takes no files";
    // ExplainText returns an empty text just for a code the catalogue lacks, so this doubles as
    // the lookup.
    if (ExplainText(*config.Explain).empty())
      return "unknown message code '" + *config.Explain + "' (docs/messages.md lists them)";
    return std::string();
  }
  // Standard input can be consumed only once: a second "-" would find it at its end. The two rules
  // below keep the file list and the prompt's answers from competing for the same stream.
  if (std::count(files.begin(), files.end(), "-") > 1) return "standard input (-) can be checked only once";
  const bool stdinNamed = std::find(files.begin(), files.end(), "-") != files.end();
  if (stdinNamed && config.FilesFrom == "-") return "standard input cannot be both a PNG file (-) and the file list";
  if ((stdinNamed || config.FilesFrom == "-") && config.Prompt == PromptMode::Ask)
    return "--prompt=ask reads its answers from standard input, which holds the input";
  if (config.NulSeparated && config.FilesFrom.empty()) return "-0 needs --files-from";
  // A list named with --files-from is enough here, even if it turns out to hold no names: it is
  // not opened during validation.
  if (files.empty() && config.FilesFrom.empty())
    return "no file to check: name files, directories with -r, or a list with --files-from";
  const bool repairing = !config.RepairOut.empty();
  // These options only modify a repair, so they are refused without one instead of being silently
  // ignored.
  if (!repairing && (!config.ReceiptFile.empty() || !config.KeepTrailing.empty() || config.TrustData ||
                     config.DropBroken || config.Salvage))
    return "--receipt, --keep-trailing, --trust-data, --drop-broken and --salvage need --repair=OUT";
  if (!config.ExtractDir.empty() && !config.Search) return "--extract needs --search";
  if (config.Search && repairing) return "--search and --repair cannot be combined";
  if ((config.Search || repairing) && config.Diagnose) return "--diagnose goes with a check, not with --search or --repair";
  // Both modes take plain file names only. This also keeps "-" from reaching the repair rules
  // below as the input's name.
  if ((config.Search || repairing) && (!config.FilesFrom.empty() || config.Inputs.Recursive || stdinNamed))
    return "--search and --repair read the files named, not -r, --files-from or standard input";
  if (repairing) {
    // Must come before files[0] is read: with --files-from ruled out above, `files` holds at least
    // one name, but it may hold more.
    if (files.size() != 1) return "--repair repairs one file: name exactly one";
    const std::string& in = files[0];
    // The name the receipt gets by default, worked out here so that it is compared as well:
    // --repair=out.png gives out.png.receipt.json.
    const std::string receipt = config.ReceiptFile.empty() ? config.RepairOut + ".receipt.json" : config.ReceiptFile;
    // The six comparisons cover every pair of input, output, receipt and trailing bytes, so that
    // no file written replaces another or the input. Without --keep-trailing its name is empty and
    // cannot equal the output or the receipt, which are both non-empty here.
    if (config.RepairOut == in || receipt == in || config.KeepTrailing == in || receipt == config.RepairOut ||
        config.KeepTrailing == config.RepairOut || config.KeepTrailing == receipt)
      return "--repair, --receipt and --keep-trailing each need a file of their own, none of them the input";
  }
  return std::string();
}

}  // namespace quillet::cli
