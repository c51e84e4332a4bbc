// The whole check of arbitrary bytes: signature, walker, every validator and the image data
// analysis. Each input is written to a file in a private temporary folder and checked there with
// a fresh check context; every prompt is answered "go on" so the walk gets as far as it can.
// Every input is checked twice, with the PNG Third Edition mode off and on.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/CheckContext.h"
#include "check/CheckRun.h"
#include "check/RecordView.h"

namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillet-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    return tmpl + "/input.png";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);

  for (bool png3 : {false, true}) {
    quillet::CheckContext ctx;
    ctx.Png3 = png3;
    ctx.ContinuePrompt = [](const std::string&) { return true; };
    quillet::RecordView view;
    quillet::GridReset(ctx, view);
    quillet::CheckFile(ctx, view, path);
    view.DisposeRecords();
  }
  return 0;
}
