// Several files on several threads: output in argument order, and streamed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "cli/Runner.h"

namespace quillet::cli {
namespace {

using Result = std::unique_ptr<std::string>;  // move-only, as the checked files are

TEST(CliRunner, OutputKeepsArgumentOrderAndIsStreamed) {
  for (int jobs : {1, 3, 8}) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("f" + std::to_string(i));
    std::atomic<std::size_t> started{0};
    std::atomic<std::size_t> highestStarted{0};
    auto work = [&](std::size_t index, const std::string& name) {
      ++started;
      std::size_t seen = highestStarted.load();
      while (index > seen && !highestStarted.compare_exchange_weak(seen, index)) {
      }
      // Some early files take longest, so later ones finish first.
      std::this_thread::sleep_for(std::chrono::microseconds(index % 7 == 0 ? 1000 : 50));
      return std::make_unique<std::string>(name);
    };
    std::vector<std::string> written;
    auto write = [&](std::size_t index, Result& result) {
      EXPECT_EQ(index, written.size());
      // Streamed: a file is written before files far behind it are started.
      EXPECT_LT(highestStarted.load(), index + RunWindow(static_cast<std::size_t>(jobs)) + 1) << jobs;
      written.push_back(*result);
    };
    RunFiles<Result>(names, jobs, work, write);
    EXPECT_EQ(written, names) << jobs;
    EXPECT_EQ(started.load(), names.size());
  }
  int calls = 0;
  RunFiles<Result>({}, 4, [&](std::size_t, const std::string&) { ++calls; return Result(); },
                   [&](std::size_t, Result&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace quillet::cli
