// What to check: the names on the command line, the names of a file list, the files of
// directory trees, and a PNG read from standard input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace quillet::cli {

struct Input {
  std::string Name;    // as the output shows it
  bool Stdin = false;  // the name "-" on the command line: the bytes of standard input
};

struct InputOptions {
  bool Recursive = false;  // a directory stands for the files under it
  bool AllFiles = false;   // every regular file of a tree, not just *.png and *.apng
  bool Follow = false;     // symbolic links inside a tree are followed
};

// Adds `name` (a command-line argument or a line of a file list) to `out`. With Recursive, a
// directory is replaced by its files, each directory's entries sorted by their bytes and taken
// in that order, subdirectories where they sort; only regular files are taken (never a FIFO or
// a device, which could block or never end), and symbolic links only with Follow, a link back
// to a directory being walked skipped. A directory that cannot be read is added as it is, so
// its check reports "Can't access file!" and the batch goes on. One directory is open at a
// time. `fromList` names are never standard input.
void AddInput(const std::string& name, const InputOptions& options, bool fromList, std::vector<Input>& out);

// True for the names a tree walk takes without AllFiles: *.png and *.apng, in any case.
bool IsPngName(const std::string& name);

// The names of a file list: one a line (a final line without its line end counts; empty lines
// are skipped, nothing else is trimmed, so names may hold blanks, quotes or backslashes), or
// separated by NUL bytes. False when the list cannot be read.
bool ReadNameList(std::istream& in, bool nulSeparated, std::vector<std::string>& names);

// Every name to check, known before the first check (for the progress line, and so that the
// order is fixed): the arguments in their order, then the names of the list `filesFrom` (none
// when empty; `stdinStream` for "-"). False when the list cannot be read.
bool GatherInputs(const std::vector<std::string>& args, const std::string& filesFrom, bool nulSeparated,
                  const InputOptions& options, std::istream& stdinStream, std::vector<Input>& out);

// Standard input is read whole for the name "-", up to this many bytes.
constexpr std::size_t StdinLimit = std::size_t{1} << 30;

enum class StdinRead { Ok, Failed, TooLarge };
// Reads the whole of file descriptor `fd` (a pipe, a terminal or a file) into `bytes`.
StdinRead ReadAllInput(int fd, std::vector<uint8_t>& bytes, std::size_t limit = StdinLimit);

}  // namespace quillet::cli
