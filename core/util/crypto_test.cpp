#include "core/util/crypto.h"

#include <gtest/gtest.h>

namespace zanvel::util {
namespace {

TEST(Crypto, Sha256HexMatchesTheKnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Crypto, RandomBytesGivesTheCountAskedForAndDiffersBetweenDraws) {
  auto first = random_bytes(32);
  auto second = random_bytes(32);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 32u);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(hex_lower(*first).size(), 64u);
}

TEST(Crypto, UuidV4HasTheVersionAndVariantBits) {
  auto id = uuid_v4();
  ASSERT_TRUE(id);
  ASSERT_EQ(id->size(), 36u);
  for (std::size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ((*id)[at], '-');
  EXPECT_EQ((*id)[14], '4');
  EXPECT_NE(std::string_view("89ab").find((*id)[19]), std::string_view::npos);
  EXPECT_NE(id, uuid_v4());
}

}  // namespace
}  // namespace zanvel::util
