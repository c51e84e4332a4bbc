#include "zlibcheck/ImageData.h"

#include "engine/CheckContext.h"

namespace quillet {

void AnalyseImageData(CheckContext&) {}

}  // namespace quillet
