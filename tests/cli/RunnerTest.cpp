// Several files on several threads: output in argument order, and streamed.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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

// The threads of -j that check no file are spare for the files being checked: all but one with a
// single file, and a worker's own once it has no file left, so the last file gets them.
TEST(CliRunner, SpareThreadsGoToTheFilesStillBeingChecked) {
  ThreadBudget one;
  unsigned seen = 0;
  RunFiles<Result>({"only"}, 8, [&](std::size_t, const std::string&) { seen = one.Spare(); return Result(); },
                   [](std::size_t, Result&) {}, nullptr, &one);
  EXPECT_EQ(seen, 7u);

  ThreadBudget two;
  std::atomic<unsigned> lastSaw{0};
  RunFiles<Result>(
      {"long", "short"}, 4,
      [&](std::size_t index, const std::string&) {
        // The other file's worker finds nothing more to check and gives its thread back.
        if (index == 0)
          for (int i = 0; i < 5000 && two.Spare() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (index == 0) lastSaw = two.Spare();
        return Result();
      },
      [](std::size_t, Result&) {}, nullptr, &two);
  EXPECT_EQ(lastSaw.load(), 3u);
  EXPECT_EQ(two.Spare(), 4u);
}

// Two files checked at once share the spare threads: each borrows half, not the first all.
TEST(CliRunner, FilesCheckedAtOnceShareTheSpareThreads) {
  ThreadBudget budget;
  std::atomic<int> borrowed{0};
  std::atomic<unsigned> got[2] = {0, 0};
  RunFiles<Result>(
      {"big", "big too"}, 8,
      [&](std::size_t index, const std::string&) {
        ThreadLease lease(&budget, 100);
        got[index] = lease.Count();
        // Both hold their threads until the other has borrowed too.
        ++borrowed;
        for (int i = 0; i < 5000 && borrowed < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Result();
      },
      [](std::size_t, Result&) {}, nullptr, &budget);
  EXPECT_EQ(got[0].load(), 3u);
  EXPECT_EQ(got[1].load(), 3u);
  // Both workers gone, every thread is spare, and the one check left may borrow them all.
  EXPECT_EQ(budget.Spare(), 8u);
  ThreadLease last(&budget, 100);
  EXPECT_EQ(last.Count(), 8u);
}

// A written result is destroyed on the thread that made it, not on the writer, apart from the
// last ones, written when their thread had finished; every result is destroyed once.
TEST(CliRunner, ResultsAreDestroyedWhereTheyWereMade) {
  struct Made {
    Made(std::atomic<int>* onMaker, std::atomic<int>* elsewhere) : OnMaker(onMaker), Elsewhere(elsewhere) {}
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    std::thread::id Maker = std::this_thread::get_id();
    std::atomic<int>* OnMaker;
    std::atomic<int>* Elsewhere;
    ~Made() { ++*(std::this_thread::get_id() == Maker ? OnMaker : Elsewhere); }
  };
  const int jobs = 4;
  std::vector<std::string> names(4000, "f");
  std::atomic<int> onMaker{0}, elsewhere{0};
  RunFiles<std::unique_ptr<Made>>(
      names, jobs, [&](std::size_t, const std::string&) { return std::make_unique<Made>(&onMaker, &elsewhere); },
      [](std::size_t, std::unique_ptr<Made>&) {});
  EXPECT_EQ(onMaker + elsewhere, 4000);
  // The ones left at the end are those written after their maker's last turn: a window or two.
  EXPECT_LE(elsewhere.load(), static_cast<int>(4 * RunWindow(jobs)));
}

// The writer calls `idle` while it waits long for a file, so buffered output can be flushed.
TEST(CliRunner, IdleIsCalledWhileTheWriterWaits) {
  std::vector<std::string> names(6, "f");
  std::vector<std::string> events;
  RunFiles<Result>(
      names, 3,
      [](std::size_t index, const std::string&) {
        if (index == 3) std::this_thread::sleep_for(RunIdleDelay * 8);
        return std::make_unique<std::string>(std::to_string(index));
      },
      [&](std::size_t, Result& r) { events.push_back(*r); }, [&] { events.push_back("idle"); });
  std::vector<std::string> written;
  std::copy_if(events.begin(), events.end(), std::back_inserter(written), [](const std::string& e) { return e != "idle"; });
  EXPECT_EQ(written, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  // The long wait for file 3 made a call, after file 2 was written.
  const auto three = std::find(events.begin(), events.end(), "3");
  ASSERT_NE(three, events.begin());
  EXPECT_EQ(*(three - 1), "idle");
}

}  // namespace
}  // namespace quillet::cli
