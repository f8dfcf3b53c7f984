#include "core/http/blocking.h"

#include "core/http/body_collector.h"
#include "core/http/easy_request.h"

namespace zanvel::http {

std::expected<Response, HttpError> send_blocking(Request request) {
  auto easy = detail::EasyRequest::create(std::move(request));
  if (!easy) return std::unexpected(easy.error());
  detail::BodyCollector collector(**easy);
  (*easy)->set_body_sink([&](std::string_view bytes) { return collector.take(bytes); });
  const CURLcode result = curl_easy_perform((*easy)->handle());
  if (result != CURLE_OK) return std::unexpected((*easy)->error_for(result));
  return Response{(*easy)->status(), (*easy)->take_headers(), collector.take_body()};
}

std::expected<long, StreamFailure> send_blocking_streamed(Request request, const BodySink& sink) {
  auto easy = detail::EasyRequest::create(std::move(request));
  if (!easy) return std::unexpected(StreamFailure{easy.error(), false});
  bool body_started = false;
  (*easy)->set_body_sink([&](std::string_view bytes) -> std::size_t {
    body_started = true;
    return sink(bytes) ? bytes.size() : 0;
  });
  const CURLcode result = curl_easy_perform((*easy)->handle());
  if (result != CURLE_OK) return std::unexpected(StreamFailure{(*easy)->error_for(result), body_started});
  return (*easy)->status();
}

}  // namespace zanvel::http
