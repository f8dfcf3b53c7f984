#include "core/cloud/verifiers.h"

#include <gtest/gtest.h>

namespace zanvel::cloud {
namespace {

TEST(PinVerifiersTest, EachHostKeepsOneVerifierOfItsOwnWhileAmongTheLastEightMade) {
  const PinVerifiers verifiers(TrustAnchors{}, std::make_shared<PinContext>());
  const auto gateway = verifiers.for_host("gw.example");
  EXPECT_EQ(gateway->host(), "gw.example");
  EXPECT_EQ(verifiers.for_host("gw.example"), gateway);
  const auto context = verifiers.for_host("ctx.example");
  EXPECT_EQ(context->host(), "ctx.example");
  EXPECT_NE(context, gateway);
  EXPECT_EQ(verifiers.for_host("gw.example"), gateway);

  for (int other = 0; other < 8; ++other) verifiers.for_host("other" + std::to_string(other) + ".example");
  const auto remade = verifiers.for_host("gw.example");
  EXPECT_NE(remade, gateway);
  EXPECT_EQ(remade->host(), "gw.example");
}

}  // namespace
}  // namespace zanvel::cloud
