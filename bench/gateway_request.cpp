// Cost of a gateway request through the sealed client: connect_gateway with 4 KiB and 1 MiB
// bodies against a TLS gateway stand-in that attests itself (test PKI, test attestation key),
// beside a bare libcurl HTTPS POST of the same bytes to the same server. Prints medians of warm
// requests and the first request (the sealed one attests on its TLS connection) with the ratios
// against the goals: warm under 1.2x (4 KiB) and 1.05x (1 MiB), first under 4x a bare first.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>
#include <curl/curl.h>
#include <fmt/format.h>

#include "cloud/testing/attest_routes.h"
#include "cloud/testing/test_gateway.h"
#include "cloud/testing/test_pki.h"
#include "cloud/testing/tls_test_server.h"
#include "core/account/account_test_support.h"
#include "core/account/gateway_request.h"
#include "core/runtime/runtime.h"
#include "core/runtime/testing.h"

namespace {

namespace asio = boost::asio;
namespace cloud = zanvel::cloud;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kWarmRuns = 31;
const std::string kDigest = "sha256:" + std::string(64, '7');

// Reads requests on one kept-alive connection: attestations go to the test router, anything else
// is read whole and answered {}.
asio::awaitable<void> serve_connection(tcp::socket socket, std::shared_ptr<asio::ssl::context> config,
                                       std::shared_ptr<const cloud::testing::TestServerState> state) {
  asio::ssl::stream<tcp::socket> stream(std::move(socket), *config);
  boost::system::error_code error;
  co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, error));
  asio::streambuf buffer;
  while (!error) {
    const std::size_t head = co_await asio::async_read_until(stream, buffer, "\r\n\r\n", asio::redirect_error(asio::use_awaitable, error));
    if (error) break;
    std::string headers(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(head));
    buffer.consume(head);
    const std::string target = headers.substr(headers.find(' ') + 1, headers.find(' ', headers.find(' ') + 1) - headers.find(' ') - 1);
    std::size_t length = 0;
    if (auto at = headers.find("Content-Length: "); at != std::string::npos) length = std::stoul(headers.substr(at + 16));
    if (buffer.size() < length) {
      co_await asio::async_read(stream, buffer, asio::transfer_exactly(length - buffer.size()), asio::redirect_error(asio::use_awaitable, error));
    }
    buffer.consume(length);
    if (target.starts_with("/v1/attest")) {
      const std::string frame = cloud::testing::reply_frame(cloud::testing::route_request(*state, target, false, state->tls_slot->tls_binding));
      co_await asio::async_write(stream, asio::buffer(frame), asio::redirect_error(asio::use_awaitable, error));
      break;
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    co_await asio::async_write(stream, asio::buffer(reply), asio::redirect_error(asio::use_awaitable, error));
  }
}

asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<asio::ssl::context> config,
                                  std::shared_ptr<const cloud::testing::TestServerState> state) {
  while (true) {
    auto socket = co_await acceptor.async_accept(asio::use_awaitable);
    socket.set_option(tcp::no_delay(true));
    asio::co_spawn(acceptor.get_executor(), serve_connection(std::move(socket), config, state), asio::detached);
  }
}

double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct BareCurl {
  CURL* easy = curl_easy_init();
  std::string ca_pem;
  ~BareCurl() { curl_easy_cleanup(easy); }

  static std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

  double post(const std::string& url, const std::string& body) {
    curl_blob blob{ca_pem.data(), ca_pem.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    const auto start = Clock::now();
    if (curl_easy_perform(easy) != CURLE_OK) std::fprintf(stderr, "bare request failed\n");
    return elapsed_ms(start);
  }
};

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  auto runtime = zanvel::runtime::Runtime::create().value();
  auto ca = cloud::testing::make_test_ca().value();
  auto server = cloud::testing::issue_server_cert(ca).value();
  auto keys = cloud::testing::attestation_keys().value();

  asio::io_context io(1);
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  const auto port = acceptor.local_endpoint().port();
  auto slot = std::make_shared<cloud::testing::TlsSlot>();
  slot->tls_binding = server.pin;
  auto config = cloud::testing::tls_server_config(server.certificate, server.private_key).value();
  auto state = std::make_shared<cloud::testing::TestServerState>(cloud::testing::TestServerState{
      fmt::format("https://127.0.0.1:{}", port), kDigest, keys.public_key_pem, keys.public_key_der, keys.signing_key, slot});
  const std::string key_set_url = cloud::testing::start_key_set_server(io, keys.key_set).value();
  asio::co_spawn(io, accept_loop(std::move(acceptor), config, state), asio::detached);
  std::thread serving([&io] { io.run(); });

  const std::string base = fmt::format("https://127.0.0.1:{}/", port);
  auto tokens = cloud::testing::TestGateway::start(runtime->executor()).value();
  zanvel::util::testing::ScratchDir scratch;
  scratch.write("account.json", R"({"refreshToken":")" + tokens->mint_refresh_token() + R"("})");
  cloud::SealedService service{boost::urls::url(boost::urls::parse_absolute_uri(base).value()), std::nullopt, {kDigest}};
  auto sealed = cloud::SealedClient::create({service}, boost::urls::url(boost::urls::parse_absolute_uri(key_set_url).value()),
                                            ca.trust_store)
                    .value();
  auto account = zanvel::account::testing::make_service(
      *runtime,
      {.home = scratch.path(),
       .settings = {{"gatewayURL", base}, {"firebaseAPIKey", "test-api-key"}},
       .token_url = tokens->token_url(),
       .attested_bases = {base},
       .sealed = sealed},
      std::make_shared<zanvel::account::ManualClock>(zanvel::account::testing::kStart));

  auto sealed_post = [&](const std::string& body) {
    const auto start = Clock::now();
    auto reply = zanvel::runtime::testing::run_bounded(
        *runtime, zanvel::account::connect_gateway(*account, "generate", body, std::chrono::seconds(30)));
    if (!reply || !*reply) std::fprintf(stderr, "sealed request failed\n");
    return elapsed_ms(start);
  };
  BareCurl bare;
  bare.ca_pem = ca.certificate_pem;
  const std::string small(4 * 1024, 'x'), large(1024 * 1024, 'x');

  const double sealed_first = sealed_post(small);
  const double bare_first = bare.post(base + "v1/generate", small);
  fmt::print("first request: sealed {:.2f} ms, bare {:.2f} ms, ratio {:.2f} (goal < 4)\n", sealed_first, bare_first,
             sealed_first / bare_first);
  for (const auto& [name, body, goal] : {std::tuple{"4 KiB", &small, 1.2}, std::tuple{"1 MiB", &large, 1.05}}) {
    std::vector<double> sealed_runs, bare_runs;
    for (int run = 0; run < kWarmRuns; ++run) {
      sealed_runs.push_back(sealed_post(*body));
      bare_runs.push_back(bare.post(base + "v1/generate", *body));
    }
    const double sealed_ms = median_ms(sealed_runs), bare_ms = median_ms(bare_runs);
    fmt::print("warm {}: sealed {:.3f} ms, bare {:.3f} ms, ratio {:.2f} (goal < {})\n", name, sealed_ms, bare_ms,
               sealed_ms / bare_ms, goal);
  }
  account.reset();
  sealed.reset();
  io.stop();
  serving.join();
  return 0;
}
