#include "core/cloud/sealed_client.h"

#include <pthread.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>

#include "core/util/recent_results.h"
#include "core/util/text.h"

namespace zanvel::cloud {
namespace {

constexpr std::size_t kReattestStackBytes = 2 * 1024 * 1024;
constexpr auto kConnectTimeout = std::chrono::seconds(15);
constexpr std::size_t kRecentHosts = 4;

struct ReattestJob {
  SealedService service;
  std::optional<boost::urls::url> key_set_address;
  TrustAnchors roots;
  PinState* state;
  std::optional<std::string> result;
};

void run_job(ReattestJob& job) {
  asio::io_context io(1);
  std::optional<std::expected<AttestedServer, CloudError>> outcome;
  asio::co_spawn(io, fetch::attest_service(io.get_executor(), job.key_set_address, job.service, job.roots),
                 [&outcome](std::exception_ptr failure, std::expected<AttestedServer, CloudError> value) {
                   if (!failure) outcome = std::move(value);
                 });
  io.run();
  if (!outcome) return;
  std::optional<CloudError> error;
  if (!*outcome) error = outcome->error();
  record_attestation_outcome(*job.state, host_key(job.service.base), error);
  if (*outcome) job.result = (*outcome)->tls_key_hash;
}

void* job_thread(void* raw) {
  try {
    run_job(*static_cast<ReattestJob*>(raw));
  } catch (...) {
    static_cast<ReattestJob*>(raw)->result.reset();
  }
  return nullptr;
}

// The host text of a request's address; each thread keeps the last few it worked out.
const std::string& request_host(const std::string& url) {
  thread_local util::RecentResults<std::string, kRecentHosts> recent;
  return recent.get(url, [](std::string_view text) {
    auto parsed = boost::urls::parse_absolute_uri(text);
    return parsed ? host_key(*parsed).value_or("") : std::string();
  });
}

bool is_https(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  return url.size() >= kScheme.size() && util::ascii_lower(url.substr(0, kScheme.size())) == kScheme;
}

}  // namespace

std::optional<std::string> reattest_on_thread(const SealedService& service,
                                              const std::optional<boost::urls::url>& key_set_address,
                                              const TrustAnchors& roots, PinState& state) {
  ReattestJob job{service, key_set_address, roots, &state, std::nullopt};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return std::nullopt;
  pthread_attr_setstacksize(&attributes, kReattestStackBytes);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, &job_thread, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) return std::nullopt;
  pthread_join(thread, nullptr);
  return job.result;
}

std::expected<std::shared_ptr<SealedClient>, CloudError> SealedClient::create(
    std::vector<SealedService> services, std::optional<boost::urls::url> key_set_address, TrustAnchors roots) {
  if (roots.size() == 0) return std::unexpected(CloudError::tls_config("no trust anchors"));
  auto context = std::make_shared<PinContext>();
  context->services = std::move(services);
  context->state = std::make_shared<PinState>();
  std::weak_ptr<PinState> state = context->state;
  context->reattest = [key_set_address, roots, state](const SealedService& service) -> std::optional<std::string> {
    auto shared = state.lock();
    if (!shared) return std::nullopt;
    return reattest_on_thread(service, key_set_address, roots, *shared);
  };
  return std::shared_ptr<SealedClient>(new SealedClient(std::move(context), std::move(key_set_address), std::move(roots)));
}

SealedClient::SealedClient(std::shared_ptr<PinContext> context, std::optional<boost::urls::url> key_set_address,
                           TrustAnchors roots)
    : context_(std::move(context)),
      key_set_address_(std::move(key_set_address)),
      roots_(std::move(roots)),
      verifiers_(roots_, context_),
      http_(sealed_io().get_executor()) {}

http::Request SealedClient::pinned(http::Request request) const {
  request.tls = verifiers_.for_host(request_host(request.url));
  if (request.connect_timeout.count() == 0) request.connect_timeout = kConnectTimeout;
  return request;
}

asio::awaitable<std::expected<http::Response, http::HttpError>> SealedClient::send(http::Request request) const {
  // Named before the await: g++ 12 destroys a temporary argument of an awaited call twice.
  http::Request checked = pinned(std::move(request));
  if (auto direct = co_await direct_.try_send(checked)) co_return std::move(*direct);
  co_return co_await on_sealed_thread(http_.send(std::move(checked)));
}

http::Request SealedClient::pinned_without_waiting(http::Request request, const std::string& host,
                                                   const std::shared_ptr<AttestationNeed>& need) const {
  request.tls = std::make_shared<const PinVerifier>(roots_, context_, host, need);
  if (request.connect_timeout.count() == 0) request.connect_timeout = kConnectTimeout;
  return request;
}

bool SealedClient::is_sealed_https(const std::string& url, const std::string& host) const {
  return is_https(url) && pinned_service(context_->services, host) != nullptr;
}

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into this frame; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<std::expected<http::ResponseStream, http::HttpError>> SealedClient::stream(http::Request request) const {
  const std::string host = request_host(request.url);
  const bool sealed_https = is_sealed_https(request.url, host);
  // A sealed host with no pin yet needs an attestation for any new connection.
  const bool awaits_attestation = sealed_https && !context_->state->pin(host);
  if (!awaits_attestation) {
    const auto executor = co_await asio::this_coro::executor;
    const std::shared_ptr<http::Client> reader_client = readers_.for_executor(executor);
    // Kept for a second try only where the handshake may refuse a key that is not pinned.
    std::optional<http::Request> again;
    if (sealed_https) again = request;
    auto need = std::make_shared<AttestationNeed>();
    http::Request checked = sealed_https ? pinned_without_waiting(std::move(request), host, need) : pinned(std::move(request));
    auto opened = co_await reader_client->stream(std::move(checked));
    if (opened || !again || !need->needed.load()) co_return opened;
    request = std::move(*again);
  }
  http::Request checked = pinned(std::move(request));
  co_return co_await on_sealed_thread(http_.stream(std::move(checked)));
}

asio::awaitable<std::expected<AttestedServer, CloudError>> fetch_sealed_copy(const SealedClient& client,
                                                                            const boost::urls::url_view_base& target) {
  const auto host = host_key(target);
  const SealedService* match = nullptr;
  for (const auto& service : client.services()) {
    if (service.base.scheme() == target.scheme() && host_key(service.base) == host) {
      match = &service;
      break;
    }
  }
  if (match == nullptr) {
    const bool has_host = target.has_authority() && !target.encoded_host().empty();
    co_return std::unexpected(CloudError::not_sealed_service(has_host ? std::string(target.encoded_host()) : "This server"));
  }
  auto executor = co_await asio::this_coro::executor;
  auto outcome = co_await fetch::attest_service(executor, client.key_set_address(), *match, client.roots());
  std::optional<CloudError> error;
  if (!outcome) error = outcome.error();
  record_attestation_outcome(client.pin_state(), host, error);
  if (outcome && host && outcome->tls_key_hash) client.pin_state().set_pin(*host, *outcome->tls_key_hash);
  co_return outcome;
}
#pragma GCC diagnostic pop

}  // namespace zanvel::cloud
