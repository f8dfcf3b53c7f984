#include "core/voice/transport.h"

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <gtest/gtest.h>

#include "core/account/account_test_support.h"
#include "core/cloud/key_hash.h"
#include "core/voice/live_endpoint.h"
#include "core/voice/service_account.h"
#include "core/voice/live_server_for_tests.h"
#include "core/voice/test_pki_for_tests.h"

namespace zanvel::voice {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using nlohmann::json;
using tcp = asio::ip::tcp;
using testing::LiveServerFixture;
namespace fs = std::filesystem;

using ConnectResult = std::expected<std::shared_ptr<LiveSocket>, LiveError>;

class TransportTest : public LiveServerFixture {
 protected:
  std::shared_ptr<SelftestAccount> account_with(settings::OverrideMap overrides, SelftestAccountOptions options = {}) {
    auto store = settings::SettingsStore::open(scratch_.folder("other" + std::to_string(++stores_)), std::move(overrides));
    EXPECT_TRUE(store);
    return std::make_shared<SelftestAccount>(*store, std::move(options));
  }

  ConnectResult connect(LiveAccount& account, const tls::RootStore& roots = tls::load_root_store()) {
    transport::ConnectAbort abort;
    return bounded(transport::connect_live(runtime_->executor(), account, roots, abort));
  }

  int stores_ = 0;
};

TEST_F(TransportTest, LiveEndpointFollowsTheGatewaySetting) {
  struct Case {
    const char* name;
    settings::OverrideMap settings;
    SelftestAccountOptions options;
    std::expected<std::string, std::string> url;
  };
  const boost::urls::url builtin("https://gateway.zanvel.invalid/");
  const Case cases[] = {
      {"built-in gateway", {}, {.sealed_services = {builtin}, .id_token = "tok"}, "wss://gateway.zanvel.invalid/v1/live"},
      {"empty setting is the built-in one", {{"gatewayURL", ""}}, {.sealed_services = {builtin}, .id_token = "tok"},
       "wss://gateway.zanvel.invalid/v1/live"},
      {"loopback http", {{"gatewayURL", "http://localhost:8787"}}, {.id_token = "tok"}, "ws://localhost:8787/v1/live"},
      {"base path", {{"gatewayURL", "https://edge.example/edge"}}, {.id_token = "tok"}, "wss://edge.example/edge/v1/live"},
      {"base path with slash", {{"gatewayURL", "https://edge.example/edge/"}}, {.id_token = "tok"},
       "wss://edge.example/edge/v1/live"},
      {"http elsewhere", {{"gatewayURL", "http://example.com"}}, {.id_token = "tok"},
       std::unexpected("Zanvel gateway is not configured")},
      {"unsealed built-in", {}, {.id_token = "tok"},
       std::unexpected("Refused to send credentials to unsealed host: gateway.zanvel.invalid")},
      {"nobody signed in", {{"gatewayURL", "https://edge.example"}}, {}, std::unexpected("Sign in to Zanvel first")},
  };
  for (const Case& c : cases) {
    auto account = account_with(c.settings, c.options);
    auto endpoint = bounded(live_endpoint(*account));
    ASSERT_EQ(endpoint.has_value(), c.url.has_value()) << c.name;
    if (endpoint) {
      EXPECT_EQ(endpoint->url.buffer(), *c.url) << c.name;
      EXPECT_EQ(endpoint->authorization, "Bearer tok") << c.name;
    } else {
      EXPECT_EQ(endpoint.error().message, c.url.error()) << c.name;
    }
  }
}

TEST_F(TransportTest, ConnectRefusalsCarryTheConnectionTexts) {
  // Bound but not listening: the port refuses connections and no other test can take it.
  tcp::socket closed(runtime_->executor());
  closed.open(tcp::v4());
  closed.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const std::string closed_url = "http://127.0.0.1:" + std::to_string(closed.local_endpoint().port());
  struct Case {
    const char* name;
    std::shared_ptr<SelftestAccount> account;
    LiveError error;
  };
  const Case cases[] = {
      {"closed port", account_with({{"gatewayURL", closed_url}}, {.id_token = "tok"}),
       LiveError::transport_failed("connection refused")},
      {"bearer refused in the header", account_with({{"gatewayURL", base_url_}}, {.id_token = "tok\nen"}),
       LiveError::request_failed("invalid authorization header")},
      {"sealed service over plain ws",
       account_with({}, {.sealed_services = {boost::urls::url(closed_url)}, .default_gateway_url = closed_url,
                         .id_token = "tok"}),
       LiveError::request_failed("invalid WebSocket scheme")},
      {"not signed in", account_with({{"gatewayURL", base_url_}}), LiveError::request_failed("Sign in to Zanvel first")},
  };
  for (const Case& c : cases) {
    auto result = connect(*c.account);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name << ": " << result.error().text();
  }
}

// An account whose address rules let a plain http gateway on another host through.
class LenientAccount final : public LiveAccount {
 public:
  provider::AccountState state() const override { return {}; }
  bool has_test_identity() const override { return false; }
  std::string default_gateway_url() const override { return "http://192.0.2.1:9/"; }
  std::optional<boost::urls::url> service_url_or_default(std::string_view, std::string_view url) const override {
    return boost::urls::url(url);
  }
  std::expected<CredentialOrigin, AccountError> check_credential_origin(const boost::urls::url&) const override {
    return CredentialOrigin::Configured;
  }
  std::expected<boost::urls::url, AccountError> parse_service_url(std::string_view base,
                                                                  std::string_view route) const override {
    return boost::urls::url(std::string(base) + "v1/" + std::string(route));
  }
  asio::awaitable<std::expected<std::string, AccountError>> fresh_id_token() override { co_return "tok"; }
  std::shared_ptr<asio::ssl::context> sealed_tls_config() const override { return nullptr; }
};

TEST_F(TransportTest, TheBearerGoesOverPlainWebSocketsOnlyToThisMachine) {
  LenientAccount account;
  auto result = connect(account);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), LiveError::request_failed("invalid WebSocket scheme"));
}

TEST_F(TransportTest, SendJsonWritesOneCompactTextFrameAndFailsAsClosedOnceThePeerIsGone) {
  serve([this](int, mock::PendingUpgrade pending) -> asio::awaitable<void> {
    json request = {{"path", std::string(pending.request.target())},
                    {"authorization", std::string(pending.request[beast::http::field::authorization])}};
    co_await received_tx_->send(request);
    auto stream = co_await mock::accept_upgrade(std::move(pending));
    if (!stream) co_return;
    const auto message = co_await mock::read_message(**stream);
    json report = {{"text", message.payload}, {"is_text", message.kind == mock::MockMessage::Kind::Text}};
    co_await received_tx_->send(report);
    boost::system::error_code ignored;
    beast::get_lowest_layer((*stream)->ws).close(ignored);
  });
  auto socket = connect(*account_);
  ASSERT_TRUE(socket) << socket.error().text();
  EXPECT_EQ(take(), json({{"authorization", "Bearer " + std::string(testing::kTestIdentity)}, {"path", "/v1/live"}}));
  ASSERT_TRUE(bounded(transport::send_json(**socket, json{{"a", 1}})));
  EXPECT_EQ(take(), json({{"is_text", true}, {"text", R"({"a":1})"}}));
  std::expected<void, LiveError> sent;
  for (int attempt = 0; attempt < 100 && sent; ++attempt) {
    sent = bounded(transport::send_json(**socket, json{{"a", attempt}}));
  }
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), LiveError::closed(1006));
}

// A TLS WebSocket server with the test PKI's certificate; reports the negotiated protocol and
// the upgrade's path, or the handshake's failure.
asio::awaitable<void> serve_tls_once(tcp::acceptor& listener, std::shared_ptr<asio::ssl::context> context,
                                     runtime::Sender<json> reports) {
  constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
  auto [accept_error, socket] = co_await listener.async_accept(kTuple);
  if (accept_error) co_return;
  beast::websocket::stream<asio::ssl::stream<tcp::socket>> ws(std::move(socket), *context);
  auto [handshake_error] = co_await ws.next_layer().async_handshake(asio::ssl::stream_base::server, kTuple);
  if (handshake_error) {
    json failed = {{"handshake", "failed"}};
    co_await reports.send(failed);
    co_return;
  }
  const unsigned char* alpn = nullptr;
  unsigned int alpn_length = 0;
  SSL_get0_alpn_selected(ws.next_layer().native_handle(), &alpn, &alpn_length);
  beast::flat_buffer buffer;
  beast::http::request<beast::http::string_body> request;
  co_await beast::http::async_read(ws.next_layer(), buffer, request, kTuple);
  auto [upgrade_error] = co_await ws.async_accept(request, kTuple);
  json report = {{"alpn", std::string(reinterpret_cast<const char*>(alpn), alpn_length)},
                 {"path", std::string(request.target())},
                 {"upgraded", !upgrade_error}};
  co_await reports.send(report);
  beast::flat_buffer rest;
  co_await ws.async_read(rest, kTuple);
}

TEST_F(TransportTest, TlsGatewayIsTrustedOnlyWithTheTestAnchor) {
  const auto pki = voice::testing::make_test_pki();
  const std::string url = "https://localhost:" + std::to_string(listener_->local_endpoint().port());
  auto account = account_with({{"gatewayURL", url}}, {.id_token = "tok"});

  asio::co_spawn(runtime_->executor(), serve_tls_once(*listener_, voice::testing::server_context(pki), *received_tx_),
                 asio::detached);
  auto refused = connect(*account);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), LiveError::transport_failed("invalid data")) << refused.error().text();
  EXPECT_EQ(take(), json({{"handshake", "failed"}}));

  asio::co_spawn(runtime_->executor(), serve_tls_once(*listener_, voice::testing::server_context(pki), *received_tx_),
                 asio::detached);
  auto trusted = connect(*account, tls::with_test_anchor(tls::load_root_store(), pki.ca_pem));
  ASSERT_TRUE(trusted) << trusted.error().text();
  EXPECT_EQ(take(), json({{"alpn", "http/1.1"}, {"path", "/v1/live"}, {"upgraded", true}}));
  (*trusted)->abort();
}

// One connection of the sealed server: the handshake, then one request. An attestation request
// gets 404; an upgrade reports its bearer and is accepted.
asio::awaitable<void> serve_sealed_connection(tcp::socket socket, std::shared_ptr<asio::ssl::context> context,
                                              runtime::Sender<json> reports) {
  constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
  beast::websocket::stream<asio::ssl::stream<tcp::socket>> ws(std::move(socket), *context);
  auto [handshake_error] = co_await ws.next_layer().async_handshake(asio::ssl::stream_base::server, kTuple);
  if (handshake_error) {
    json failed = {{"handshake", "failed"}};
    co_await reports.send(failed);
    co_return;
  }
  beast::flat_buffer buffer;
  beast::http::request<beast::http::string_body> request;
  auto [read_error, read] = co_await beast::http::async_read(ws.next_layer(), buffer, request, kTuple);
  if (read_error) co_return;
  if (!beast::websocket::is_upgrade(request)) {
    json attest = {{"attest", std::string(request.target()).starts_with("/v1/attest?nonce=")}};
    co_await reports.send(attest);
    beast::http::response<beast::http::string_body> missing(beast::http::status::not_found, request.version());
    missing.keep_alive(false);
    missing.prepare_payload();
    co_await beast::http::async_write(ws.next_layer(), missing, kTuple);
    co_return;
  }
  json upgrade = {{"authorization", std::string(request[beast::http::field::authorization])}};
  co_await reports.send(upgrade);
  co_await ws.async_accept(request, kTuple);
  beast::flat_buffer rest;
  co_await ws.async_read(rest, kTuple);
}

// Each connection on its own task: the re-attestation connects while the socket's handshake waits.
asio::awaitable<void> serve_sealed(tcp::acceptor& listener, std::shared_ptr<asio::ssl::context> context,
                                   runtime::Sender<json> reports) {
  for (;;) {
    auto [accept_error, socket] = co_await listener.async_accept(asio::as_tuple(asio::use_awaitable));
    if (accept_error) co_return;
    auto connection = serve_sealed_connection(std::move(socket), context, reports);
    asio::co_spawn(listener.get_executor(), std::move(connection), asio::detached);
  }
}

// The key hash of the first certificate in `pem`.
std::string key_hash_of(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  X509_free(certificate);
  return cloud::pin::spki_sha256(bytes).value();
}

// The account service's own account over a sealed gateway on the test's listener, served over TLS
// with a certificate of the test authority, which the sealed client trusts.
class SealedLiveTest : public LiveServerFixture {
 protected:
  void SetUp() override {
    LiveServerFixture::SetUp();
    tokens_ = std::make_unique<account::testing::TokenService>(*runtime_);
    tokens_->set_reply(200, R"({"id_token":"id-1","refresh_token":"r1","expires_in":"3600"})");
    const std::string base = "https://localhost:" + std::to_string(listener_->local_endpoint().port()) + "/";
    auto anchors = cloud::TrustAnchors::from_pem(pki_.ca_pem);
    ASSERT_TRUE(anchors);
    auto sealed = cloud::SealedClient::create({cloud::SealedService{boost::urls::url(base), std::nullopt, {}}},
                                              boost::urls::url("http://127.0.0.1:9/keys"), *anchors);
    ASSERT_TRUE(sealed);
    sealed_ = *sealed;
    const fs::path home = scratch_.folder("sealed-home");
    scratch_.write("sealed-home/account.json", R"({"refreshToken":"r1","email":"me@example.org"})");
    auto service = account::testing::make_service(*runtime_,
                                                  {.home = home,
                                                   .settings = {{"gatewayURL", base}, {"firebaseAPIKey", "k"}},
                                                   .token_url = tokens_->url(),
                                                   .attested_bases = {base},
                                                   .sealed = sealed_},
                                                  clock_);
    auto account = ServiceAccount::create(std::move(service));
    ASSERT_TRUE(account);
    account_ = *account;
    asio::co_spawn(runtime_->executor(), serve_sealed(*listener_, voice::testing::server_context(pki_), *received_tx_),
                   asio::detached);
  }

  ConnectResult connect() {
    transport::ConnectAbort abort;
    return bounded(transport::connect_live(runtime_->executor(), *account_, tls::load_root_store(), abort));
  }

  const voice::testing::TestPki pki_ = voice::testing::make_test_pki();
  std::shared_ptr<account::ManualClock> clock_ = std::make_shared<account::ManualClock>(account::testing::kStart);
  std::unique_ptr<account::testing::TokenService> tokens_;
  std::shared_ptr<cloud::SealedClient> sealed_;
  std::shared_ptr<ServiceAccount> account_;
};

TEST_F(SealedLiveTest, AnUnpinnedKeyWhoseAttestationFailsIsRefusedBeforeTheBearerIsSent) {
  auto refused = connect();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), LiveError::transport_failed("").kind()) << refused.error().text();
  // The handshake waited for a new attestation, which the server answered with 404.
  EXPECT_EQ(take(), json({{"attest", true}}));
  EXPECT_EQ(take(), json({{"handshake", "failed"}}));
  EXPECT_FALSE(sealed_->pin_state().pin("localhost"));
  EXPECT_TRUE(received_->try_recv() == std::nullopt);
}

TEST_F(SealedLiveTest, APinnedKeyCarriesTheBearer) {
  sealed_->pin_state().set_pin("localhost", key_hash_of(pki_.server_cert_pem));
  auto connected = connect();
  ASSERT_TRUE(connected) << connected.error().text();
  EXPECT_EQ(take(), json({{"authorization", "Bearer id-1"}}));
  (*connected)->abort();
}

TEST_F(SealedLiveTest, AKeyOtherThanThePinnedOneIsRefused) {
  sealed_->pin_state().set_pin("localhost", cloud::pin::hash_text("another key"));
  auto refused = connect();
  ASSERT_FALSE(refused);
  EXPECT_EQ(take(), json({{"attest", true}}));
  EXPECT_EQ(take(), json({{"handshake", "failed"}}));
}

}  // namespace
}  // namespace zanvel::voice
