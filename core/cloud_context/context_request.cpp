#include "core/cloud_context/context_request.h"

#include "core/account/gateway_request.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_context {

boost::asio::awaitable<std::expected<std::string, CloudContextError>> context_request(
    account::AccountService& account, std::string_view method, std::string_view route,
    std::optional<std::string_view> body) {
  account::ServiceRequest request{std::string(route), std::string(method), std::nullopt, std::chrono::seconds(30)};
  if (body) request.body = std::string(*body);
  auto reply = co_await account::connect_context(account, std::move(request));
  if (!reply) co_return std::unexpected(CloudContextError::account(reply.error()));
  co_return std::move(*reply);
}

}  // namespace zanvel::cloud_context
