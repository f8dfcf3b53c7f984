// The one error type of the updater: a kind, its fields, the readable message and the
// diagnostic form the self-tests print. A plain value; safe to copy and read from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace zanvel::updater {

enum class UpdateErrorKind {
  MissingReleaseKey,
  InvalidPublicKey,
  InvalidUrl,
  HttpConfig,
  HttpRequest,
  HttpStatus,
  InvalidManifestSignature,
  InvalidManifest,
  InvalidVersion,
  DowngradeRefused,
  AlreadyUpToDate,
  MissingArtifact,
  RejectedArtifactUrl,
  OversizedDownload,
  SizeMismatch,
  HashMismatch,
  InvalidArtifactSignature,
  AuthenticodeInvalid,
  InvalidArchive,
  InstallFailed,
  Io,
};

struct UpdateError {
  UpdateErrorKind kind = UpdateErrorKind::MissingReleaseKey;
  // The text of one-field kinds; the first text field of the others (url, current, platform,
  // expected digest).
  std::string text;
  // The second text field: message, candidate, reason, actual digest.
  std::string detail;
  // status; actual and limit; expected and actual size.
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::filesystem::path path;
  std::error_code source;

  static UpdateError missing_release_key();
  static UpdateError invalid_public_key(std::string text);
  static UpdateError invalid_url(std::string text);
  static UpdateError http_config(std::string text);
  static UpdateError http_request(std::string url, std::string message);
  static UpdateError http_status(std::string url, std::uint16_t status);
  static UpdateError invalid_manifest_signature(std::string text);
  static UpdateError invalid_manifest(std::string text);
  static UpdateError invalid_version(std::string text);
  static UpdateError downgrade_refused(std::string current, std::string candidate);
  static UpdateError already_up_to_date(std::string current, std::string candidate);
  static UpdateError missing_artifact(std::string platform);
  static UpdateError rejected_artifact_url(std::string url, std::string reason);
  static UpdateError oversized_download(std::uint64_t actual, std::uint64_t limit);
  static UpdateError size_mismatch(std::uint64_t expected, std::uint64_t actual);
  static UpdateError hash_mismatch(std::string expected, std::string actual);
  static UpdateError invalid_artifact_signature(std::string text);
  static UpdateError authenticode_invalid(std::string text);
  static UpdateError invalid_archive(std::string text);
  static UpdateError install_failed(std::filesystem::path path, std::string message);
  static UpdateError io(std::filesystem::path path, std::error_code source);

  // The readable message, as the dashboard shows and the log writes it.
  std::string message() const;
  // The kind's name with its fields, as in HttpStatus { url: "…", status: 404 }.
  std::string debug() const;
};

// The name of a kind, as in the diagnostic form.
std::string_view kind_name(UpdateErrorKind kind);

}  // namespace zanvel::updater
