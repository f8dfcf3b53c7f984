#include "cloud/testing/context_service.h"

#include <limits>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "cloud/testing/context_routes.h"
#include "core/cloud_context/records.h"
#include "core/json/writer.h"
#include "core/net/response_writer.h"
#include "core/util/base64.h"

namespace zanvel::cloud::testing {

namespace {

std::optional<std::string> public_key_der(EVP_PKEY* key) {
  unsigned char* bytes = nullptr;
  const int length = i2d_PUBKEY(key, &bytes);
  if (length <= 0) return std::nullopt;
  std::string der(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(length));
  OPENSSL_free(bytes);
  return der;
}

std::string one_line_pem(std::string_view der) {
  return "-----BEGIN PUBLIC KEY-----\n" + util::base64_encode(der) + "\n-----END PUBLIC KEY-----\n";
}

unsigned status_code(std::string_view status) {
  unsigned code = 0;
  for (char c : status.substr(0, 3)) code = code * 10 + static_cast<unsigned>(c - '0');
  return code;
}

// A free coroutine, so that the frame owns its handle to the service.
boost::asio::awaitable<void> answer(std::shared_ptr<TestContextService> service, const net::Request& request,
                                    net::ResponseWriter& writer) {
  const auto all = request.headers.get_all("authorization");
  const std::string authorization = all.empty() ? "" : all.back();
  selftest_routes::TestReply reply = selftest_routes::route(*service, request.method, request.target, authorization, request.body);
  net::Response response;
  response.status = status_code(reply.status);
  response.headers.set("Content-Type", reply.content_type);
  response.body = std::move(reply.body);
  co_await writer.send(std::move(response));
}

}  // namespace

std::uint64_t TestContextStore::next_number() {
  if (counter < std::numeric_limits<std::uint64_t>::max()) ++counter;
  return counter;
}

void TestContextStore::push_inbox(const nlohmann::json& value, std::string_view user_id) {
  const std::string id = "inbox:" + std::to_string(next_number());
  if (!vault_key) return;
  auto sealed = cloud_context::seal_record(*vault_key, json::write_compact(value), cloud_context::associated_text(user_id, id));
  if (sealed) inbox.push_back({id, std::move(*sealed)});
}

void TestContextStore::ack_inbox(const std::vector<std::string>& ids) {
  std::erase_if(inbox, [&](const InboxItem& item) { return std::ranges::find(ids, item.id) != ids.end(); });
}

std::expected<RunningContextService, std::string> start_context_service(boost::asio::any_io_executor executor,
                                                                        std::string user_id) {
  auto signing = attestation_keys();
  if (!signing) return std::unexpected(signing.error());
  PkeyHandle wrapping(EVP_RSA_gen(2048), EVP_PKEY_free);
  if (!wrapping) return std::unexpected("could not generate the wrapping key");
  auto der = public_key_der(wrapping.get());
  if (!der) return std::unexpected("could not encode the wrapping key");
  auto service = std::make_shared<TestContextService>();
  service->user_id = std::move(user_id);
  service->signing_key = signing->signing_key;
  service->key_set = signing->key_set;
  service->wrapping_key = std::move(wrapping);
  service->wrapping_public_pem = one_line_pem(*der);
  service->wrapping_public_der = std::move(*der);
  auto handler = [service](const net::Request& request, net::ResponseWriter& writer) { return answer(service, request, writer); };
  auto server = net::HttpServer::start(executor, std::move(handler));
  if (!server) return std::unexpected("could not start the test context service: " + server.error().message);
  service->audience = (*server)->base_url();
  RunningContextService running{service, std::move(*server), service->audience};
  return running;
}

}  // namespace zanvel::cloud::testing
