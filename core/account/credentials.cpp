#include "core/account/credentials.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "core/json/reader.h"
#include "core/util/atomic_write.h"
#include "core/util/restrict_to_owner.h"
#include "core/util/unique_fd.h"

namespace zanvel::account {
namespace {

namespace fs = std::filesystem;
namespace aw = util::atomic_write;

std::expected<std::optional<std::string>, std::string> optional_text(const nlohmann::ordered_json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) return std::unexpected(std::string("\"email\" is neither text nor null"));
  return value.get<std::string>();
}

std::expected<Credentials, std::string> from_object(const nlohmann::ordered_json& object) {
  auto token = object.find("refreshToken");
  if (token == object.end()) return std::unexpected(std::string("\"refreshToken\" is missing"));
  if (!token->is_string()) return std::unexpected(std::string("\"refreshToken\" is not text"));
  Credentials credentials{token->get<std::string>(), std::nullopt};
  if (auto email = object.find("email"); email != object.end()) {
    auto text = optional_text(*email);
    if (!text) return std::unexpected(text.error());
    credentials.email = std::move(*text);
  }
  return credentials;
}

std::expected<Credentials, std::string> from_array(const nlohmann::ordered_json& array) {
  if (array.empty() || array.size() > 2) return std::unexpected(std::string("the array form holds one or two values"));
  if (!array[0].is_string()) return std::unexpected(std::string("the refresh token is not text"));
  Credentials credentials{array[0].get<std::string>(), std::nullopt};
  if (array.size() == 2) {
    auto text = optional_text(array[1]);
    if (!text) return std::unexpected(text.error());
    credentials.email = std::move(*text);
  }
  return credentials;
}

std::expected<std::optional<std::string>, int> read_no_follow(const fs::path& path) {
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(errno);
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(errno);
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

AccountError io_error(const fs::path& path, const util::IoError& error) {
  return AccountError::io(path, error.code, error.code.message());
}

}  // namespace

std::expected<Credentials, std::string> parse_credentials(std::string_view text) {
  auto value = json::parse_ordered(text);
  if (!value) return std::unexpected(value.error().to_string());
  if (value->is_object()) return from_object(*value);
  if (value->is_array()) return from_array(*value);
  return std::unexpected(std::string("the record is neither an object nor an array"));
}

std::string serialize_credentials(const Credentials& credentials) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["refreshToken"] = credentials.refresh_token;
  if (credentials.email) record["email"] = *credentials.email;
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

LoadedCredentials load_credentials(const fs::path& path) {
  auto bytes = read_no_follow(path);
  if (!bytes) {
    return {std::nullopt, bytes.error() == ELOOP ? std::string("it is a symbolic link")
                                                 : std::error_code(bytes.error(), std::system_category()).message()};
  }
  if (!*bytes) return {};
  auto parsed = parse_credentials(**bytes);
  if (!parsed) return {std::nullopt, parsed.error()};
  if (parsed->refresh_token.empty()) return {};
  return {std::move(*parsed), std::nullopt};
}

std::expected<bool, AccountError> save_credentials_if(const fs::path& path, const Credentials& credentials,
                                                      const std::function<bool()>& still_current) {
  fs::path folder = aw::folder_of(path);
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) return std::unexpected(AccountError::io(folder, made, made.message()));
  std::string bytes;
  try {
    bytes = serialize_credentials(credentials);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(AccountError::json(error.what()));
  }
  auto temp = aw::create_private_temp(folder);
  if (!temp) return std::unexpected(io_error(path, temp.error()));
  if (auto written = aw::write_temp(*temp, bytes); !written) return std::unexpected(io_error(path, written.error()));
  if (still_current && !still_current()) return false;
  auto moved = aw::persist(std::move(*temp), path);
  if (!moved) return std::unexpected(io_error(path, moved.error().error));
  if (auto narrowed = util::restrict_to_owner(moved->get(), path); !narrowed) {
    return std::unexpected(io_error(path, narrowed.error()));
  }
  return true;
}

std::expected<void, AccountError> save_credentials(const fs::path& path, const Credentials& credentials) {
  auto saved = save_credentials_if(path, credentials, {});
  if (!saved) return std::unexpected(saved.error());
  return {};
}

}  // namespace zanvel::account
