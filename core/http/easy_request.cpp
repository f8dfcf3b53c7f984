#include "core/http/easy_request.h"

#include <strings.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/http/curl_global.h"
#include "core/http/handle_pool.h"

namespace zanvel::http::detail {

namespace {

constexpr const char* kUserAgent = "Zanvel";

// A 3xx answer that libcurl follows on its own when redirects are on.
template <class Fields>
bool is_redirect_with_location(long code, const Fields& fields) {
  if (code != 301 && code != 302 && code != 303 && code != 307 && code != 308) return false;
  return std::any_of(fields.begin(), fields.end(), [](const auto& field) {
    return field.first.size() == 8 && strncasecmp(field.first.c_str(), "location", 8) == 0;
  });
}

HttpErrorKind kind_for(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpErrorKind::Connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return HttpErrorKind::Tls;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpErrorKind::Cancelled;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpErrorKind::TooLarge;
    default:
      return HttpErrorKind::Other;
  }
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

HttpError invalid(std::string message) { return HttpError{HttpErrorKind::Other, std::move(message)}; }

template <class Value>
std::expected<void, HttpError> set_option(CURL* easy, CURLoption option, Value value) {
  const CURLcode code = curl_easy_setopt(easy, option, value);
  if (code != CURLE_OK) return std::unexpected(invalid(curl_easy_strerror(code)));
  return {};
}

CURLcode apply_tls_setup(CURL*, void* ssl_ctx, void* setup) {
  return static_cast<const TlsSetup*>(setup)->apply(ssl_ctx) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

long whole_seconds_rounded_up(std::chrono::milliseconds duration) {
  return static_cast<long>((duration.count() + 999) / 1000);
}

// The encodings this libcurl decodes, listed as CURLOPT_ACCEPT_ENCODING "" has it list them. Sent
// from the kept header lines, so libcurl does not print its own field again for each request; the
// option stays set, which is what has libcurl decode a compressed reply.
const std::string& decoded_encodings() {
  static const std::string names = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    std::string list;
    const auto add = [&list](const char* name) {
      if (!list.empty()) list += ", ";
      list += name;
    };
    if (info->features & CURL_VERSION_LIBZ) {
      add("deflate");
      add("gzip");
    }
    if (info->features & CURL_VERSION_BROTLI) add("br");
    if (info->features & CURL_VERSION_ZSTD) add("zstd");
    return list.empty() ? std::string("identity") : list;
  }();
  return names;
}

MethodForm method_form(const Request& request) {
  if (request.method == "HEAD") return MethodForm::NoBody;
  if (request.method == "GET" && request.body.empty()) return MethodForm::Get;
  return request.method == "POST" ? MethodForm::WithBody : MethodForm::CustomWithBody;
}

}  // namespace

std::expected<std::unique_ptr<EasyRequest>, HttpError> EasyRequest::create(Request request) {
  return make(nullptr, std::move(request));
}

std::expected<std::unique_ptr<EasyRequest>, HttpError> EasyRequest::create_on(KeptHandle& kept, Request request) {
  if (!kept.easy) return std::unexpected(invalid("could not create a curl handle"));
  return make(&kept, std::move(request));
}

std::expected<std::unique_ptr<EasyRequest>, HttpError> EasyRequest::create_pooled(const std::shared_ptr<HandlePool>& pool,
                                                                                 Request request) {
  std::unique_ptr<KeptHandle> kept = pool->take();
  if (!kept->easy) return std::unexpected(invalid("could not create a curl handle"));
  auto made = make(kept.get(), std::move(request));
  if (!made) {
    pool->give_back(std::move(kept));
    return made;
  }
  (*made)->pool_ = pool;
  (*made)->pooled_ = std::move(kept);
  return made;
}

std::expected<std::unique_ptr<EasyRequest>, HttpError> EasyRequest::make(KeptHandle* kept, Request request) {
  ensure_curl_global();
  auto url = check_destination(request.url, request.allow_plain_http);
  if (!url) return std::unexpected(url.error());
  const OptionSet options{request.tls != nullptr, method_form(request)};
  const bool fresh = !kept || kept->configured_for != options;
  if (kept) {
    if (fresh) curl_easy_reset(kept->easy);
    kept->configured_for.reset();  // until this request's options are all set
  }
  CURL* easy = kept ? kept->easy : curl_easy_init();
  std::unique_ptr<EasyRequest> made(new EasyRequest(easy, kept, std::move(*url), std::move(request)));
  if (!made->easy_) return std::unexpected(invalid("could not create a curl handle"));
  if (auto configured = made->configure(fresh); !configured) return std::unexpected(configured.error());
  if (kept) kept->configured_for = options;
  return made;
}

EasyRequest::EasyRequest(CURL* easy, KeptHandle* kept, CheckedUrl url, Request request)
    : easy_(easy),
      kept_(kept),
      url_(std::move(url)),
      request_(std::move(request)),
      max_response_bytes_(request_.max_response_bytes) {}

EasyRequest::~EasyRequest() {
  if (pooled_) {
    pool_->give_back(std::move(pooled_));
    return;
  }
  if (easy_ && !kept_) curl_easy_cleanup(easy_);
}

// The options with the same value for every request.
std::expected<void, HttpError> EasyRequest::set_shared_options() {
  const auto steps = {
      set_option(easy_, CURLOPT_PROTOCOLS_STR, "http,https"),
      set_option(easy_, CURLOPT_NOSIGNAL, 1L),
      set_option(easy_, CURLOPT_USERAGENT, kUserAgent),
      set_option(easy_, CURLOPT_ACCEPT_ENCODING, ""),
      set_option(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS)),
      set_option(easy_, CURLOPT_TCP_KEEPALIVE, 1L),
      set_option(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
      set_option(easy_, CURLOPT_HEADERFUNCTION, &EasyRequest::on_header),
      set_option(easy_, CURLOPT_WRITEFUNCTION, &EasyRequest::on_write),
      set_option(easy_, CURLOPT_MAXREDIRS, 10L),
  };
  for (const auto& step : steps) {
    if (!step) return step;
  }
  return {};
}

std::expected<void, HttpError> EasyRequest::configure(bool fresh) {
  if (fresh) {
    if (auto shared = set_shared_options(); !shared) return shared;
  }
  const std::chrono::milliseconds low_speed = request_.low_speed_timeout;
  const auto steps = {
      set_option(easy_, CURLOPT_CURLU, url_.handle.get()),
      set_option(easy_, CURLOPT_ERRORBUFFER, error_buffer_),
      set_option(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(request_.timeout.count())),
      set_option(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request_.connect_timeout.count())),
      set_option(easy_, CURLOPT_LOW_SPEED_LIMIT, low_speed.count() > 0 ? 1L : 0L),
      set_option(easy_, CURLOPT_LOW_SPEED_TIME, whole_seconds_rounded_up(low_speed)),
      set_option(easy_, CURLOPT_HEADERDATA, this),
      set_option(easy_, CURLOPT_WRITEDATA, this),
      // A proxy cannot reach this machine's loopback, so loopback requests never use one; other
      // hosts keep libcurl's proxy settings from the environment.
      set_option(easy_, CURLOPT_NOPROXY, url_.loopback ? "*" : nullptr),
      set_option(easy_, CURLOPT_FOLLOWLOCATION, request_.follow_redirects == FollowRedirects::Yes ? 1L : 0L),
      // A redirect may not lead from TLS to plain http, nor away from loopback over plain http.
      set_option(easy_, CURLOPT_REDIR_PROTOCOLS_STR, url_.loopback ? "http,https" : "https"),
      set_option(easy_, CURLOPT_FAILONERROR, request_.fail_on_error_status == FailOnErrorStatus::Yes ? 1L : 0L),
  };
  for (const auto& step : steps) {
    if (!step) return step;
  }
  if (auto tls = set_tls_setup(fresh); !tls) return tls;
  if (auto method = set_method_and_body(); !method) return method;
  return set_request_headers();
}

std::expected<void, HttpError> EasyRequest::set_tls_setup(bool fresh) {
  if (!request_.tls) return {};
  if (auto data = set_option(easy_, CURLOPT_SSL_CTX_DATA, const_cast<TlsSetup*>(request_.tls.get())); !data) {
    return data;
  }
  if (!fresh) return {};
  const auto steps = {
      set_option(easy_, CURLOPT_SSL_CTX_FUNCTION, &apply_tls_setup),
      set_option(easy_, CURLOPT_SSL_SESSIONID_CACHE, 0L),
      // The setup brings its own anchors: the system bundle need not be read for each connection.
      set_option(easy_, CURLOPT_CAINFO, static_cast<const char*>(nullptr)),
      set_option(easy_, CURLOPT_CAPATH, static_cast<const char*>(nullptr)),
      // libcurl would otherwise keep the first connection's anchors and put them in place of the
      // setup's on every later connection of the same client.
      set_option(easy_, CURLOPT_CA_CACHE_TIMEOUT, 0L),
  };
  for (const auto& step : steps) {
    if (!step) return step;
  }
  return {};
}

std::expected<void, HttpError> EasyRequest::set_method_and_body() {
  const std::string& method = request_.method;
  if (!is_valid_method(method)) return std::unexpected(invalid(fmt::format("invalid HTTP method \"{}\"", method)));
  if (method == "HEAD") {
    if (!request_.body.empty()) return std::unexpected(invalid("a HEAD request carries no body"));
    return set_option(easy_, CURLOPT_NOBODY, 1L);
  }
  if (method == "GET" && request_.body.empty()) return set_option(easy_, CURLOPT_HTTPGET, 1L);
  if (auto size = set_option(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
      !size) {
    return size;
  }
  if (auto fields = set_option(easy_, CURLOPT_POSTFIELDS, request_.body.data()); !fields) return fields;
  if (method == "POST") return {};
  return set_option(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
}

std::expected<void, HttpError> EasyRequest::set_request_headers() {
  const MethodForm form = method_form(request_);
  const bool sends_body = form == MethodForm::WithBody || form == MethodForm::CustomWithBody;
  if (kept_ && kept_->sent_headers.lines && kept_->sent_headers.sends_body == sends_body &&
      kept_->sent_headers.fields == request_.headers) {
    return set_option(easy_, CURLOPT_HTTPHEADER, kept_->sent_headers.lines.get());
  }
  auto lines = header_lines(sends_body);
  if (!lines) return std::unexpected(lines.error());
  // The handle is given the new lines before the old ones are freed.
  if (auto set = set_option(easy_, CURLOPT_HTTPHEADER, lines->get()); !set) return set;
  if (!kept_) {
    header_lines_ = std::move(*lines);
    return {};
  }
  kept_->sent_headers = {request_.headers, sends_body, std::move(*lines)};
  return {};
}

std::expected<HeaderList, HttpError> EasyRequest::header_lines(bool sends_body) const {
  Headers fields(request_.headers);
  for (const auto& [name, value] : fields) {
    if (!is_valid_field_name(name)) return std::unexpected(invalid(fmt::format("invalid header name \"{}\"", name)));
    if (!is_valid_field_value(value)) return std::unexpected(invalid(fmt::format("invalid value for header \"{}\"", name)));
  }
  // An empty "Name:" removes a field libcurl would add on its own: its form content type for
  // bodies, and "Expect: 100-continue", which would hold large bodies back for a second.
  if (sends_body && !fields.contains("Content-Type")) fields.add("Content-Type", "");
  if (!fields.contains("Expect")) fields.add("Expect", "");
  if (!fields.contains("Accept-Encoding")) fields.add("Accept-Encoding", decoded_encodings());
  HeaderList lines;
  for (const auto& [name, value] : fields) {
    const bool removal = value.empty() && (equals_ignoring_case(name, "Content-Type") || equals_ignoring_case(name, "Expect"));
    // libcurl sends "Name;" as a field with an empty value and drops a bare "Name:".
    const std::string line = value.empty() && !removal ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(lines.get(), line.c_str());
    if (!grown) return std::unexpected(invalid("out of memory"));
    if (!lines) lines.reset(grown);  // later lines are appended behind the same head
  }
  return lines;
}

long EasyRequest::status() const {
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

bool EasyRequest::is_http1() const {
  long version = 0;
  curl_easy_getinfo(easy_, CURLINFO_HTTP_VERSION, &version);
  return version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1;
}

HttpError EasyRequest::error_for(CURLcode code) const {
  if (code == CURLE_WRITE_ERROR && abort_reason_ == AbortReason::TooLarge) {
    return HttpError{HttpErrorKind::TooLarge,
                     fmt::format("the response body exceeds {} bytes", max_response_bytes_)};
  }
  const std::string_view text = error_buffer_[0] != '\0' ? std::string_view(error_buffer_) : curl_easy_strerror(code);
  return HttpError{kind_for(code), std::string(text)};
}

std::size_t EasyRequest::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  static_cast<EasyRequest*>(self)->take_header_line(std::string_view(data, size * count));
  return size * count;
}

std::size_t EasyRequest::on_write(char* data, std::size_t size, std::size_t count, void* self) {
  auto* request = static_cast<EasyRequest*>(self);
  const std::string_view bytes(data, size * count);
  return request->body_sink_ ? request->body_sink_(bytes) : bytes.size();
}

void EasyRequest::take_header_line(std::string_view raw) {
  if (headers_complete_) return;  // trailer fields after a chunked body
  const std::string_view line = strip_line_end(raw);
  if (line.starts_with("HTTP/")) {
    pending_fields_.clear();
    return;
  }
  if (line.empty()) {
    if (status() / 100 == 1) return;  // an interim reply; the real one follows
    if (request_.follow_redirects == FollowRedirects::Yes && is_redirect_with_location(status(), pending_fields_)) {
      pending_fields_.clear();  // libcurl goes on to the next address; its answer is the reply
      return;
    }
    headers_ = Headers(std::move(pending_fields_));
    headers_complete_ = true;
    if (headers_done_) headers_done_();
    return;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !pending_fields_.empty()) {
    pending_fields_.back().second += " " + std::string(trim(line));  // an obsolete folded line
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  pending_fields_.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
}

}  // namespace zanvel::http::detail
