// Several files on several threads: output in argument order, streamed, and the status.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "cli/Runner.h"

namespace quillet::cli {
namespace {

TEST(CliRunner, OutputKeepsArgumentOrderAndIsStreamed) {
  for (int jobs : {1, 3, 8}) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("f" + std::to_string(i));
    std::atomic<std::size_t> started{0};
    std::atomic<std::size_t> highestStarted{0};
    auto work = [&](std::size_t index, const std::string& name) {
      ++started;
      std::size_t seen = highestStarted.load();
      while (index > seen && !highestStarted.compare_exchange_weak(seen, index)) {
      }
      // Early files take longest, so later ones finish first.
      std::this_thread::sleep_for(std::chrono::microseconds(index % 7 == 0 ? 3000 : 100));
      return FileOutput{name + "\n", "", 0};
    };
    std::vector<std::string> written;
    auto sink = [&](std::size_t index, const FileOutput& out) {
      EXPECT_EQ(index, written.size());
      // Streamed: a file's output is written before files far behind it are started.
      EXPECT_LT(highestStarted.load(), index + 2 * static_cast<std::size_t>(jobs) + 1) << jobs;
      written.push_back(out.Out);
    };
    EXPECT_EQ(RunFiles(names, jobs, work, sink), 0);
    ASSERT_EQ(written.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(written[i], names[i] + "\n") << jobs;
    EXPECT_EQ(started.load(), names.size());
  }
}

TEST(CliRunner, HighestStatusWinsAndAFailingCheckIsReported) {
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  for (int jobs : {1, 4}) {
    auto work = [](std::size_t index, const std::string&) -> FileOutput {
      if (index == 2) throw std::bad_alloc();
      return FileOutput{"", "", index == 1 ? 1 : 0};
    };
    std::vector<FileOutput> seen;
    EXPECT_EQ(RunFiles(names, jobs, work, [&](std::size_t, const FileOutput& o) { seen.push_back(o); }), 2);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].Err, "quillet-cli: c: Fatal internal error!\n");
    EXPECT_EQ(seen[2].Status, 2);
  }
  auto ones = [](std::size_t, const std::string&) { return FileOutput{"", "", 1}; };
  EXPECT_EQ(RunFiles(names, 2, ones, [](std::size_t, const FileOutput&) {}), 1);
  EXPECT_EQ(RunFiles({}, 2, ones, [](std::size_t, const FileOutput&) {}), 0);
}

}  // namespace
}  // namespace quillet::cli
