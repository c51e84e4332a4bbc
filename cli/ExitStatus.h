// The exit statuses of quillet-cli, and the text --help gives for each.
#pragma once
#include <algorithm>
#include <array>

namespace quillet::cli {

enum class ExitStatus : int {
  Clean = 0,          // every file was checked to the end without an error message
  ErrorMessages = 1,  // some file has an error message
  EndedEarly = 2,     // the check of some file ended early
  NoSuchChunk = 3,    // --chunk=N: some file has no chunk N
  Usage = 64,         // EX_USAGE
  NoInput = 66,       // EX_NOINPUT: the file list could not be read
  OutputFailed = 74,  // EX_IOERR
};

// Of two statuses of checked files, the one the program ends with: the higher (NoSuchChunk wins
// over EndedEarly, which wins over ErrorMessages).
constexpr ExitStatus Worse(ExitStatus a, ExitStatus b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }

struct ExitStatusText {
  ExitStatus Status;
  const char* Text;
};
// In the order --help lists them.
inline constexpr std::array<ExitStatusText, 7> ExitStatusTexts = {{
    {ExitStatus::Clean, "every file was checked to the end without an error message"},
    {ExitStatus::ErrorMessages, "some file has an error message"},
    {ExitStatus::EndedEarly, "the check of some file ended early (the reason is written to stderr)"},
    {ExitStatus::NoSuchChunk, "--chunk=N: some file has no chunk N (said on stderr; 3 wins over 2 and 1)"},
    {ExitStatus::Usage, "usage error"},
    {ExitStatus::NoInput, "the file list of --files-from could not be read"},
    {ExitStatus::OutputFailed, "the output could not be written"},
}};

}  // namespace quillet::cli
