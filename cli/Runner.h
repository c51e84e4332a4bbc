// Checking many files, on several threads, with the output kept in argument order.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cli/Output.h"

namespace quillet::cli {

using FileWork = std::function<FileOutput(std::size_t index, const std::string& name)>;
using OutputSink = std::function<void(std::size_t index, const FileOutput& output)>;

// Runs `work` for every name on `jobs` threads and hands each result to `sink` in argument
// order, as soon as it and every result before it are there. At most 2 * jobs results wait
// for an earlier file, so memory stays bounded however many files are named. `sink` is called
// on the calling thread. Returns the highest status (2 beats 1 beats 0).
int RunFiles(const std::vector<std::string>& names, int jobs, const FileWork& work, const OutputSink& sink);

}  // namespace quillet::cli
