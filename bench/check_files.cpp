// The whole check of many files, quietly: the stand-in for `quillet-cli -q` in the whole-program
// comparison. Prints one line per file that has errors or did not complete.
// Usage: quillet_check_files [-q] [-j N] FILE...
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/CheckContext.h"
#include "check/CheckRun.h"
#include "check/RecordView.h"

int main(int argc, char** argv) {
  unsigned jobs = 1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-q") == 0) continue;
    if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc) {
      jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
      continue;
    }
    files.emplace_back(argv[i]);
  }
  std::atomic<std::size_t> next{0};
  std::atomic<int> failed{0};
  auto worker = [&] {
    quillet::CheckContext ctx;  // one per thread: nothing in the engine is shared
    quillet::RecordView view;
    for (std::size_t i = next++; i < files.size(); i = next++) {
      quillet::GridReset(ctx, view);
      const quillet::CheckResult result = quillet::CheckFile(ctx, view, files[i]);
      if (!result.Completed || ctx.State.ErrorCount > 0) {
        std::printf("%s: %d errors%s%s\n", files[i].c_str(), ctx.State.ErrorCount, result.Completed ? "" : ", ",
                    result.FatalText.c_str());
        ++failed;
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(worker);
  worker();
  for (auto& t : threads) t.join();
  return failed > 0 ? 1 : 0;
}
