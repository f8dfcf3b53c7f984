#include "core/util/pkce.h"

#include <gtest/gtest.h>

namespace zanvel::util {
namespace {

TEST(Pkce, MatchesTheS256ExampleOfRfc7636AppendixB) {
  const std::string octets =
      "\x74\x18\xdf\xb4\x97\x99\xe0\x25\x4f\xfa\x60\x7d\xd8\xad\xbb\xba"
      "\x16\xd4\x25\x4d\x69\xd6\xbf\xf0\x5b\x58\x05\x58\x53\x84\x8d\x79";
  Pkce pkce = pkce_from_bytes(octets);
  EXPECT_EQ(pkce.verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  EXPECT_EQ(pkce.challenge, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, FreshVerifiersAreFortyThreeUnreservedCharactersAndDiffer) {
  auto first = new_pkce();
  auto second = new_pkce();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->verifier.size(), 43u);
  EXPECT_EQ(first->verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_NE(first->verifier, second->verifier);
  EXPECT_EQ(first->challenge, code_challenge(first->verifier));
}

}  // namespace
}  // namespace zanvel::util
