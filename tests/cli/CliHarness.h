// Runs the built quillet-cli with arguments and standard input, and checks fixture files
// through the command line's own units.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "tests/support/PngBuilder.h"

namespace quillet::cli::test {

using quillet::test::Bytes;

struct CliResult {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Runs the program (no shell involved); stdin is `input`.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "");
// The same with stdin a terminal (a pseudo-terminal) whose typed-ahead input is `input`.
CliResult RunCliOnTerminal(const std::vector<std::string>& args, const std::string& input);

// Lines of a text, without the line ends.
std::vector<std::string> Lines(const std::string& text);

// Checks bytes as the command line does, answering every prompt with `answer`; the date label
// comes out as "D" or "D T".
struct CheckedBytes {
  std::unique_ptr<quillet::test::TempFile> File;
  std::unique_ptr<FileRun> Run;
};
CheckedBytes CheckCliBytes(const Bytes& file, bool answer = true);

}  // namespace quillet::cli::test
