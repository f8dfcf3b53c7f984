#include "core/cloud/step_client.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

namespace zanvel::cloud::fetch {
namespace {

TEST(StepClientTest, BuildsOnlyOverAnchors) {
  boost::asio::io_context io;
  auto empty = build_step_client(io.get_executor(), std::make_shared<StandardVerifier>(TrustAnchors{}));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text, "no trust anchors");

  auto tls = std::make_shared<StandardVerifier>(TrustAnchors::system().value());
  auto built = build_step_client(io.get_executor(), tls);
  ASSERT_TRUE(built) << built.error().text;
  EXPECT_TRUE(built->client);
  EXPECT_EQ(built->tls, tls);
}

TEST(StepClientTest, ABuiltClientPassesThroughUntouched) {
  boost::asio::io_context io;
  auto built = build_step_client(io.get_executor(), std::make_shared<StandardVerifier>(TrustAnchors::system().value()));
  ASSERT_TRUE(built);
  const http::Client* client = built->client.get();
  const LeafCheck* tls = built->tls.get();
  auto mapped = map_client_build_error(std::move(built));
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->client.get(), client);
  EXPECT_EQ(mapped->tls.get(), tls);
}

TEST(StepClientTest, ABuilderErrorBecomesTlsConfigWithItsText) {
  auto mapped = map_client_build_error(std::unexpected(ClientBuildError{"no trust anchors"}));
  ASSERT_FALSE(mapped);
  EXPECT_EQ(mapped.error().kind(), CloudErrorKind::TlsConfig);
  EXPECT_EQ(mapped.error().message(), "could not configure TLS client: no trust anchors");
}

}  // namespace
}  // namespace zanvel::cloud::fetch
