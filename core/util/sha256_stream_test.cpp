#include "core/util/sha256_stream.h"

#include <gtest/gtest.h>

#include "core/util/crypto.h"

namespace zanvel::util {
namespace {

TEST(Sha256Stream, PiecesGiveTheDigestOfTheWhole) {
  Sha256Stream none;
  EXPECT_EQ(none.hex(), sha256_hex(""));
  const std::string whole(100000, 'z');
  Sha256Stream pieces;
  for (std::size_t at = 0; at < whole.size(); at += 777) pieces.add(std::string_view(whole).substr(at, 777));
  EXPECT_EQ(pieces.hex(), sha256_hex(whole));
}

}  // namespace
}  // namespace zanvel::util
