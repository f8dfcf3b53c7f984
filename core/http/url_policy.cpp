#include "core/http/url_policy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include <fmt/format.h>

#include "core/http/headers.h"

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

}  // namespace detail
}  // namespace zanvel::http
