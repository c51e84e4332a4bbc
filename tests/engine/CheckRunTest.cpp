/*
 * A file that ends right after its signature still completes, with two grid rows, zero totals, the
 * Ok icon and no fatal text.
 */
#include <gtest/gtest.h>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

TEST(CheckRun, SignatureOnlyFileHasNoRowsAndOkTotals) {
  auto out = CheckBytes(PngBuilder().Signature().Get());
  EXPECT_TRUE(out.Result.Completed);
  EXPECT_EQ(out.View->Rows.size(), 2u);
  EXPECT_EQ(out.View->ErrorsLabel, "0");
  EXPECT_EQ(out.View->WarningsLabel, "0");
  EXPECT_EQ(out.View->ErrorsImage, Icon::Ok);
  EXPECT_TRUE(out.View->FatalMessages.empty());
}

}  // namespace
}  // namespace quillet::test
