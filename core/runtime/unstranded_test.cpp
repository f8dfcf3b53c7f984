#include "core/runtime/unstranded.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace zanvel::runtime {
namespace {

namespace asio = boost::asio;
using Strand = asio::strand<asio::any_io_executor>;

TEST(UnstrandedTest, GivesTheExecutorUnderEveryStrandAndLeavesOthersAlone) {
  asio::io_context io;
  const asio::any_io_executor plain = io.get_executor();
  const asio::any_io_executor once = asio::make_strand(plain);
  const asio::any_io_executor twice = asio::make_strand(once);
  for (const auto& executor : {plain, once, twice}) {
    const asio::any_io_executor under = unstranded(executor);
    EXPECT_EQ(under.target<Strand>(), nullptr);
    EXPECT_TRUE(under == plain);
  }
}

}  // namespace
}  // namespace zanvel::runtime
