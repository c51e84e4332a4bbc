// The folders below the front ends include one way only: report/ above check/ (run, walker),
// above validators/ and zlibcheck/, above engine/ (the base), above the inflate library's
// header; and none of them includes a front end. A reverse include would let the base depend on what it
// dispatches to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace quillet::test {
namespace {

TEST(Layers, IncludesFlowOneWay) {
  const std::filesystem::path root = QUILLET_SOURCE_DIR;
  struct Layer {
    const char* Folder;
    std::set<std::string> May;  // folders it may include; "" stands for kestrane.h
  };
  const Layer layers[] = {
      {"engine", {"engine", ""}},
      {"zlibcheck", {"engine", "zlibcheck", ""}},
      {"validators", {"engine", "zlibcheck", "validators", ""}},
      {"check", {"engine", "zlibcheck", "validators", "check", ""}},
      // The report is what the front ends build on; shortcut files are followed before a check.
      {"report", {"engine", "zlibcheck", "validators", "check", "shortcut", "report", ""}},
      // The picture decoder takes the format's facts from engine/PngFormat.h and nothing else.
      {"picture", {"picture", "engine", ""}},
      // Diagnosis, search and repair read the report and decode pictures; the front ends call them.
      {"repair", {"engine", "zlibcheck", "validators", "check", "shortcut", "report", "picture", "repair", ""}},
      // A front end: the report, and the pixels for decode(); never another front end.
      {"python", {"report", "picture", "python"}},
      // The page's binding renders the report and the picture, as the other front ends do, and
      // reads the message catalogue (engine/) for its explanations, as quillet-cli --explain does.
      {"web", {"report", "picture", "engine"}},
  };
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  int files = 0;
  for (const Layer& layer : layers) {
    for (const auto& entry : std::filesystem::directory_iterator(root / layer.Folder)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string target = m[1];
        const std::size_t slash = target.find('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash);
        if (folder.empty()) {
          EXPECT_EQ(target, "kestrane.h") << entry.path();
        } else {
          EXPECT_EQ(layer.May.count(folder), 1u) << entry.path() << " includes " << target;
          if (std::string(layer.Folder) == "picture" && folder == "engine") {
            EXPECT_EQ(target, "engine/PngFormat.h") << entry.path();
          }
        }
      }
    }
  }
  EXPECT_GT(files, 20);
}

}  // namespace
}  // namespace quillet::test
