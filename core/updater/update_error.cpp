#include "core/updater/update_error.h"

#include <array>

#include <fmt/format.h>

#include "core/util/debug_text.h"

namespace zanvel::updater {
namespace {

using Kind = UpdateErrorKind;

UpdateError with_texts(Kind kind, std::string text, std::string detail = {}) {
  UpdateError error;
  error.kind = kind;
  error.text = std::move(text);
  error.detail = std::move(detail);
  return error;
}

UpdateError with_numbers(Kind kind, std::uint64_t first, std::uint64_t second) {
  UpdateError error;
  error.kind = kind;
  error.first = first;
  error.second = second;
  return error;
}

std::string os_text(std::error_code error) { return error.message(); }

}  // namespace

UpdateError UpdateError::missing_release_key() { return UpdateError{}; }
UpdateError UpdateError::invalid_public_key(std::string text) { return with_texts(Kind::InvalidPublicKey, std::move(text)); }
UpdateError UpdateError::invalid_url(std::string text) { return with_texts(Kind::InvalidUrl, std::move(text)); }
UpdateError UpdateError::http_config(std::string text) { return with_texts(Kind::HttpConfig, std::move(text)); }
UpdateError UpdateError::http_request(std::string url, std::string message) {
  return with_texts(Kind::HttpRequest, std::move(url), std::move(message));
}
UpdateError UpdateError::http_status(std::string url, std::uint16_t status) {
  UpdateError error = with_texts(Kind::HttpStatus, std::move(url));
  error.first = status;
  return error;
}
UpdateError UpdateError::invalid_manifest_signature(std::string text) {
  return with_texts(Kind::InvalidManifestSignature, std::move(text));
}
UpdateError UpdateError::invalid_manifest(std::string text) { return with_texts(Kind::InvalidManifest, std::move(text)); }
UpdateError UpdateError::invalid_version(std::string text) { return with_texts(Kind::InvalidVersion, std::move(text)); }
UpdateError UpdateError::downgrade_refused(std::string current, std::string candidate) {
  return with_texts(Kind::DowngradeRefused, std::move(current), std::move(candidate));
}
UpdateError UpdateError::already_up_to_date(std::string current, std::string candidate) {
  return with_texts(Kind::AlreadyUpToDate, std::move(current), std::move(candidate));
}
UpdateError UpdateError::missing_artifact(std::string platform) { return with_texts(Kind::MissingArtifact, std::move(platform)); }
UpdateError UpdateError::rejected_artifact_url(std::string url, std::string reason) {
  return with_texts(Kind::RejectedArtifactUrl, std::move(url), std::move(reason));
}
UpdateError UpdateError::oversized_download(std::uint64_t actual, std::uint64_t limit) {
  return with_numbers(Kind::OversizedDownload, actual, limit);
}
UpdateError UpdateError::size_mismatch(std::uint64_t expected, std::uint64_t actual) {
  return with_numbers(Kind::SizeMismatch, expected, actual);
}
UpdateError UpdateError::hash_mismatch(std::string expected, std::string actual) {
  return with_texts(Kind::HashMismatch, std::move(expected), std::move(actual));
}
UpdateError UpdateError::invalid_artifact_signature(std::string text) {
  return with_texts(Kind::InvalidArtifactSignature, std::move(text));
}
UpdateError UpdateError::authenticode_invalid(std::string text) { return with_texts(Kind::AuthenticodeInvalid, std::move(text)); }
UpdateError UpdateError::invalid_archive(std::string text) { return with_texts(Kind::InvalidArchive, std::move(text)); }
UpdateError UpdateError::install_failed(std::filesystem::path path, std::string message) {
  UpdateError error = with_texts(Kind::InstallFailed, {}, std::move(message));
  error.path = std::move(path);
  return error;
}
UpdateError UpdateError::io(std::filesystem::path path, std::error_code source) {
  UpdateError error;
  error.kind = Kind::Io;
  error.path = std::move(path);
  error.source = source;
  return error;
}

std::string UpdateError::message() const {
  switch (kind) {
    case Kind::MissingReleaseKey: return "release public key is not embedded in this build";
    case Kind::InvalidPublicKey: return fmt::format("invalid release public key: {}", text);
    case Kind::InvalidUrl: return fmt::format("invalid update URL '{}'", text);
    case Kind::HttpConfig: return fmt::format("http client configuration failed: {}", text);
    case Kind::HttpRequest: return fmt::format("http request to '{}' failed: {}", text, detail);
    case Kind::HttpStatus: return fmt::format("http request to '{}' returned status {}", text, first);
    case Kind::InvalidManifestSignature: return fmt::format("manifest signature invalid: {}", text);
    case Kind::InvalidManifest: return fmt::format("manifest invalid: {}", text);
    case Kind::InvalidVersion: return fmt::format("invalid version '{}'", text);
    case Kind::DowngradeRefused: return fmt::format("refusing downgrade from {} to {}", text, detail);
    case Kind::AlreadyUpToDate: return fmt::format("already running {} (latest is {})", text, detail);
    case Kind::MissingArtifact: return fmt::format("artifact for {} not present in release manifest", text);
    case Kind::RejectedArtifactUrl: return fmt::format("artifact URL '{}' rejected: {}", text, detail);
    case Kind::OversizedDownload: return fmt::format("download size {} bytes exceeds limit of {} bytes", first, second);
    case Kind::SizeMismatch: return fmt::format("download size mismatch: expected {} bytes, got {} bytes", first, second);
    case Kind::HashMismatch: return fmt::format("SHA-256 mismatch: expected {}, got {}", text, detail);
    case Kind::InvalidArtifactSignature: return fmt::format("artifact Ed25519 signature invalid: {}", text);
    case Kind::AuthenticodeInvalid: return fmt::format("Authenticode verification failed: {}", text);
    case Kind::InvalidArchive: return fmt::format("archive invalid: {}", text);
    case Kind::InstallFailed: return fmt::format("install failed at {}: {}", path.string(), detail);
    case Kind::Io: return fmt::format("I/O error at {}: {}", path.string(), os_text(source));
  }
  return {};
}

std::string_view kind_name(UpdateErrorKind kind) {
  static constexpr std::array<std::string_view, 21> names = {
      "MissingReleaseKey", "InvalidPublicKey",     "InvalidUrl",
      "HttpConfig",        "HttpRequest",          "HttpStatus",
      "InvalidManifestSignature", "InvalidManifest", "InvalidVersion",
      "DowngradeRefused",  "AlreadyUpToDate",      "MissingArtifact",
      "RejectedArtifactUrl", "OversizedDownload",  "SizeMismatch",
      "HashMismatch",      "InvalidArtifactSignature", "AuthenticodeInvalid",
      "InvalidArchive",    "InstallFailed",        "Io"};
  return names[static_cast<std::size_t>(kind)];
}

std::string UpdateError::debug() const {
  const std::string_view name = kind_name(kind);
  switch (kind) {
    case Kind::MissingReleaseKey:
      return std::string(name);
    case Kind::HttpRequest:
      return fmt::format("{} {{ url: {}, message: {} }}", name, util::debug_quoted(text), util::debug_quoted(detail));
    case Kind::HttpStatus:
      return fmt::format("{} {{ url: {}, status: {} }}", name, util::debug_quoted(text), first);
    case Kind::DowngradeRefused:
    case Kind::AlreadyUpToDate:
      return fmt::format("{} {{ current: {}, candidate: {} }}", name, util::debug_quoted(text), util::debug_quoted(detail));
    case Kind::MissingArtifact:
      return fmt::format("{} {{ platform: {} }}", name, util::debug_quoted(text));
    case Kind::RejectedArtifactUrl:
      return fmt::format("{} {{ url: {}, reason: {} }}", name, util::debug_quoted(text), util::debug_quoted(detail));
    case Kind::OversizedDownload:
      return fmt::format("{} {{ actual: {}, limit: {} }}", name, first, second);
    case Kind::SizeMismatch:
      return fmt::format("{} {{ expected: {}, actual: {} }}", name, first, second);
    case Kind::HashMismatch:
      return fmt::format("{} {{ expected: {}, actual: {} }}", name, util::debug_quoted(text), util::debug_quoted(detail));
    case Kind::InstallFailed:
      return fmt::format("{} {{ path: {}, message: {} }}", name, util::debug_quoted(path.string()), util::debug_quoted(detail));
    case Kind::Io:
      return fmt::format("{} {{ path: {}, source: {} }}", name, util::debug_quoted(path.string()), util::debug_os_error(source));
    default:
      return fmt::format("{}({})", name, util::debug_quoted(text));
  }
}

}  // namespace zanvel::updater
