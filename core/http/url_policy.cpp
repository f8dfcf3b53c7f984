#include "core/http/url_policy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include <fmt/format.h>

#include "core/http/headers.h"
#include "core/util/recent_results.h"

namespace zanvel::http {

namespace {

std::string strip_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return std::string(host);
}

std::expected<std::string, HttpError> url_part(CURLU* url, CURLUPart part, std::string_view what) {
  char* text = nullptr;
  const CURLUcode code = curl_url_get(url, part, &text, 0);
  if (code != CURLUE_OK) {
    return std::unexpected(HttpError{HttpErrorKind::Other,
                                     fmt::format("invalid URL: no {} ({})", what, curl_url_strerror(code))});
  }
  std::string value(text);
  curl_free(text);
  return value;
}

std::expected<detail::CheckedUrl, HttpError> parse_destination(const std::string& url, AllowPlainHttp allow) {
  using detail::CheckedUrl;
  using detail::CurlUrlDeleter;
  CheckedUrl checked{std::unique_ptr<CURLU, CurlUrlDeleter>(curl_url()), {}, false};
  if (!checked.handle) return std::unexpected(HttpError{HttpErrorKind::Other, "out of memory"});
  const CURLUcode parsed = curl_url_set(checked.handle.get(), CURLUPART_URL, url.c_str(), 0);
  if (parsed != CURLUE_OK) {
    return std::unexpected(HttpError{HttpErrorKind::Other,
                                     fmt::format("invalid URL: {}", curl_url_strerror(parsed))});
  }
  auto scheme = url_part(checked.handle.get(), CURLUPART_SCHEME, "scheme");
  if (!scheme) return std::unexpected(scheme.error());
  auto host = url_part(checked.handle.get(), CURLUPART_HOST, "host");
  if (!host) return std::unexpected(host.error());
  checked.host = std::move(*host);
  checked.loopback = is_loopback_host(checked.host);

  if (*scheme != "http" && *scheme != "https") {
    return std::unexpected(
        HttpError{HttpErrorKind::Other, fmt::format("unsupported URL scheme \"{}\"", *scheme)});
  }
  if (*scheme == "http" && !checked.loopback && allow == AllowPlainHttp::No) {
    return std::unexpected(HttpError{
        HttpErrorKind::Other,
        fmt::format("refused plain http:// to the non-loopback host \"{}\"; use https://", checked.host)});
  }
  return checked;
}

std::expected<detail::CheckedUrl, HttpError> copy_of(const std::expected<detail::CheckedUrl, HttpError>& checked) {
  if (!checked) return std::unexpected(checked.error());
  detail::CheckedUrl copy{std::unique_ptr<CURLU, detail::CurlUrlDeleter>(curl_url_dup(checked->handle.get())),
                          checked->host, checked->loopback};
  if (!copy.handle) return std::unexpected(HttpError{HttpErrorKind::Other, "out of memory"});
  return copy;
}

// Most requests of a thread go to the same few addresses: a tool's handful (a GitHub read alone
// asks five) and a model's endpoint or two. A copy of a parsed handle costs less than parsing it
// again.
constexpr std::size_t kRecentDestinations = 16;

}  // namespace

bool is_loopback_host(std::string_view host) {
  if (equals_ignoring_case(host, "localhost")) return true;
  const std::string bare = strip_brackets(host);
  in_addr v4{};
  if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) {
    return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  }
  return false;
}

namespace detail {

std::expected<CheckedUrl, HttpError> check_destination(const std::string& url, AllowPlainHttp allow) {
  using Checked = std::expected<CheckedUrl, HttpError>;
  thread_local util::RecentResults<Checked, kRecentDestinations> recent[2];
  auto& kept = recent[allow == AllowPlainHttp::Yes ? 1 : 0];
  return copy_of(kept.get(url, [&url, allow](std::string_view) { return parse_destination(url, allow); }));
}

}  // namespace detail
}  // namespace zanvel::http
