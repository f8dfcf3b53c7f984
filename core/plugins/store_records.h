// The records of the extension store: the index (`StoreIndex`), one entry of it (`Listing`), one
// per-platform download (`PlatformDownload`) and one installed entry (`InstalledPlugin`), with the
// one reading and writing rule that serves the index, plugins.json, the staged companion listing
// and the dashboard. Read them with json::read_record<T> (text or parsed value), write them with
// json::write_record (compact) or json::write_pretty(json::to_json(...)). Plain values; safe to
// copy and read from any thread.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/record.h"
#include "core/json/writer.h"
#include "core/plugins/plugin_error.h"
#include "core/plugins/store_record_codec.h"

namespace zanvel::plugins {

// The id that marks the companion agents app.
inline constexpr std::string_view kAgentsAppId = "zanvel-agents";

struct PlatformDownload {
  std::string url;
  std::string sha256;
  std::optional<std::string> sig_url;

  friend bool operator==(const PlatformDownload&, const PlatformDownload&) = default;
};

using DownloadMap = std::map<std::string, PlatformDownload>;

struct Listing {
  std::string id;
  std::string name;
  std::string author;
  std::string summary;
  std::string version;
  std::string url;
  std::string sha256;
  std::vector<std::string> tools;
  std::optional<std::string> instructions;
  std::optional<bool> tick;
  std::optional<std::string> source;
  std::optional<std::string> app;
  std::optional<std::vector<std::string>> uses;
  std::optional<std::string> plugin;
  std::optional<std::string> plugin_sha256;
  std::optional<DownloadMap> downloads;
  std::optional<DownloadMap> plugin_downloads;

  friend bool operator==(const Listing&, const Listing&) = default;
};

struct StoreIndex {
  std::vector<Listing> extensions;

  friend bool operator==(const StoreIndex&, const StoreIndex&) = default;
};

struct InstalledPlugin {
  Listing listing;
  bool enabled = false;

  friend bool operator==(const InstalledPlugin&, const InstalledPlugin&) = default;
};

// The platforms the download maps name, in their known order.
enum class StorePlatform { MacosArm64, MacosX86_64, LinuxX86_64, LinuxArm64, WindowsX86_64, WindowsArm64 };
enum class PlatformFamily { Macos, Linux, Windows };

// "macos-arm64", "linux-x86_64"...
std::string_view platform_key(StorePlatform platform);
std::optional<StorePlatform> platform_from_key(std::string_view key);
PlatformFamily platform_family(StorePlatform platform);
// The platform this build runs on.
StorePlatform running_platform();

constexpr auto describe_json(json::Tag<PlatformDownload>) {
  return json::record("PlatformDownload", json::field("url", &PlatformDownload::url),
                      json::field("sha256", &PlatformDownload::sha256), json::field("sigUrl", &PlatformDownload::sig_url));
}

constexpr auto describe_json(json::Tag<Listing>) {
  return json::record(
      "Listing", json::field("id", &Listing::id), json::field("name", &Listing::name),
      json::field("author", &Listing::author), json::field("summary", &Listing::summary),
      json::field("version", &Listing::version), json::field("url", &Listing::url),
      json::field("sha256", &Listing::sha256), json::field("tools", &Listing::tools),
      json::field("instructions", &Listing::instructions), json::field("tick", &Listing::tick),
      json::field("source", &Listing::source), json::field("app", &Listing::app), json::field("uses", &Listing::uses),
      json::field("plugin", &Listing::plugin), json::field("pluginSha256", &Listing::plugin_sha256),
      json::field("downloads", &Listing::downloads), json::field("pluginDownloads", &Listing::plugin_downloads));
}

constexpr auto describe_json(json::Tag<StoreIndex>) {
  return json::record("StoreIndex", json::field("extensions", &StoreIndex::extensions));
}

constexpr auto describe_json(json::Tag<InstalledPlugin>) {
  return json::record("InstalledPlugin", json::field("listing", &InstalledPlugin::listing),
                      json::field("enabled", &InstalledPlugin::enabled));
}

}  // namespace zanvel::plugins

namespace zanvel::json {
template <>
struct Codec<plugins::PlatformDownload> : plugins::detail::StoreRecordCodec<plugins::PlatformDownload, 2> {};
template <>
struct Codec<plugins::Listing> : plugins::detail::StoreRecordCodec<plugins::Listing, 8> {};
template <>
struct Codec<plugins::StoreIndex> : plugins::detail::StoreRecordCodec<plugins::StoreIndex, 1> {};
template <>
struct Codec<plugins::InstalledPlugin> : plugins::detail::StoreRecordCodec<plugins::InstalledPlugin, 2> {};
}  // namespace zanvel::json

namespace zanvel::plugins {

// Pretty-printed with two spaces, as plugins.json and the staged listing are written.
template <class Record>
std::string write_pretty_record(const Record& record) {
  return json::write_pretty(json::to_json(record));
}

}  // namespace zanvel::plugins

namespace zanvel::plugins::store {

// The main download of a listing for a platform: the library, or an app listing's package.
std::expected<PlatformDownload, PluginError> download_for_platform(const Listing& listing, StorePlatform platform);

// The extension library that comes with a companion-app listing; none when it has none.
std::expected<std::optional<PlatformDownload>, PluginError> plugin_download_for_platform(const Listing& listing,
                                                                                         StorePlatform platform);

}  // namespace zanvel::plugins::store
