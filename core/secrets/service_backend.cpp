#include <libsecret/secret.h>

#include <mutex>

#include "core/log/log.h"
#include "core/secrets/secret_backend.h"
#include "core/util/keep_aside.h"

namespace zanvel::secrets {
namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "org.zanvel.Secrets",
      SECRET_SCHEMA_NONE,
      {{"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Items in the Secret Service, one password per item, looked up by the "item" attribute.
class ServiceBackend final : public SecretBackend {
 public:
  std::expected<std::optional<std::string>, SecretError> read(std::string_view name) override {
    std::string key(name);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "item", key.c_str(), nullptr);
    if (error) return std::unexpected(SecretError::failed("secret read", take_message(error)));
    if (!secret) return std::optional<std::string>();
    std::string value(secret);
    secret_password_free(secret);
    return std::optional<std::string>(std::move(value));
  }

  std::expected<void, SecretError> write(std::string_view name, std::string_view bytes) override {
    std::string key(name);
    std::string value(bytes);
    GError* error = nullptr;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, key.c_str(), value.c_str(), nullptr,
                               &error, "item", key.c_str(), nullptr);
    if (error) return std::unexpected(SecretError::failed("secret write", take_message(error)));
    return {};
  }

  std::expected<void, SecretError> remove(std::string_view name) override {
    std::string key(name);
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "item", key.c_str(), nullptr);
    if (error) return std::unexpected(SecretError::failed("secret delete", take_message(error)));
    return {};
  }

  // A keyring item cannot be renamed: the bytes go to a new item first, then the old one goes.
  std::expected<void, SecretError> keep_aside(std::string_view name, std::string_view bytes,
                                              std::string_view reason) override {
    std::string line = "secrets: item " + std::string(name) + " did not read (" + std::string(reason) + ")";
    auto moved = move_item(name, bytes);
    if (!moved) {
      log::write_line(line + " and could not be kept aside: " + moved.error().message);
      return std::unexpected(moved.error());
    }
    log::write_line(line + "; kept as item " + *moved);
    return {};
  }

 private:
  static constexpr int kMaxCopies = 1000;

  // Copies the bytes to a free copy name, then removes the item; gives the copy's name.
  std::expected<std::string, SecretError> move_item(std::string_view name, std::string_view bytes) {
    auto copy = free_copy_name(name);
    if (!copy) return copy;
    if (auto written = write(*copy, bytes); !written) return std::unexpected(written.error());
    if (auto removed = remove(name); !removed) return std::unexpected(removed.error());
    return copy;
  }

  // "<name>.bad-<timestamp>", with "-2", "-3"... while an item of that name exists.
  std::expected<std::string, SecretError> free_copy_name(std::string_view name) {
    const std::string stem = std::string(name) + util::bad_copy_suffix(std::chrono::system_clock::now());
    for (int counter = 1; counter <= kMaxCopies; ++counter) {
      std::string candidate = counter == 1 ? stem : stem + "-" + std::to_string(counter);
      auto existing = read(candidate);
      if (!existing) return std::unexpected(existing.error());
      if (!*existing) return candidate;
    }
    return std::unexpected(SecretError::failed("secret keep aside", "too many kept copies exist"));
  }
};

// Probes the service on first use and then forwards every call to the backend it chose.
class ChoosingBackend final : public SecretBackend {
 public:
  explicit ChoosingBackend(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::expected<std::optional<std::string>, SecretError> read(std::string_view name) override {
    return chosen().read(name);
  }
  std::expected<void, SecretError> write(std::string_view name, std::string_view bytes) override {
    return chosen().write(name, bytes);
  }
  std::expected<void, SecretError> remove(std::string_view name) override { return chosen().remove(name); }
  std::expected<void, SecretError> keep_aside(std::string_view name, std::string_view bytes,
                                              std::string_view reason) override {
    return chosen().keep_aside(name, bytes, reason);
  }

 private:
  SecretBackend& chosen() {
    std::call_once(once_, [this] {
      GError* error = nullptr;
      SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
      auto service_backend = std::make_unique<ServiceBackend>();
      if (service != nullptr && error == nullptr && service_backend->read("zanvel-probe")) {
        g_object_unref(service);
        log::write_line("secrets: using the Secret Service");
        chosen_ = std::move(service_backend);
        return;
      }
      if (service) g_object_unref(service);
      std::string reason = error ? take_message(error) : "no answer";
      log::write_line("secrets: Secret Service unavailable (" + reason + "); using an owner-only file");
      chosen_ = std::make_unique<FileBackend>(folder_);
    });
    return *chosen_;
  }

  std::filesystem::path folder_;
  std::once_flag once_;
  std::unique_ptr<SecretBackend> chosen_;
};

}  // namespace

std::shared_ptr<SecretBackend> system_backend(std::filesystem::path fallback_folder) {
  return std::make_shared<ChoosingBackend>(std::move(fallback_folder));
}

}  // namespace zanvel::secrets
