#include "core/updater/staged_release.h"

#include <fstream>

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include "core/json/record.h"
#include "core/util/read_file.h"
#include "core/util/sha256_stream.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::updater {
namespace {

struct StagedReleaseMetadata {
  TargetPlatform platform;
  std::string version;
  std::uint64_t build = 0;
  std::string commit;
  std::vector<std::string> notes;
  std::string filename;
  std::string url;
  std::string sigUrl;
  std::string sha256;
  std::uint64_t size = 0;
};

constexpr auto describe_json(json::Tag<StagedReleaseMetadata>) {
  using M = StagedReleaseMetadata;
  return json::record("StagedReleaseMetadata", json::field("platform", &M::platform), json::field("version", &M::version),
                      json::field("build", &M::build), json::field("commit", &M::commit),
                      json::field("notes", &M::notes), json::field("filename", &M::filename),
                      json::field("url", &M::url), json::field("sigUrl", &M::sigUrl), json::field("sha256", &M::sha256),
                      json::field("size", &M::size));
}

void delete_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

bool bare_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || !util::is_valid_utf8(name)) return false;
  return std::filesystem::path(name).filename().string() == name;
}

std::optional<boost::urls::url> plain_url(const std::string& text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return std::nullopt;
  return boost::urls::url(*parsed);
}

// The candidate of valid metadata that is newer than the running build; none after deleting
// the folder otherwise.
std::optional<ReleaseCandidate> candidate_of(StagedReleaseMetadata metadata, const RunningBuild& running) {
  auto version = release::parse_release_version(metadata.version);
  if (!version) return std::nullopt;
  auto url = plain_url(metadata.url);
  auto sig_url = plain_url(metadata.sigUrl);
  if (!url || !sig_url) return std::nullopt;
  const auto order = compare_versions(*version, running.version);
  if (order < 0) return std::nullopt;
  if (order == 0 && (running.build == 0 || running.build >= metadata.build)) return std::nullopt;
  return ReleaseCandidate{
      .version = std::move(*version),
      .build = metadata.build,
      .commit = std::move(metadata.commit),
      .notes = std::move(metadata.notes),
      .platform = metadata.platform,
      .filename = std::move(metadata.filename),
      .url = std::move(*url),
      .sigUrl = std::move(*sig_url),
      .sha256 = std::move(metadata.sha256),
      .size = metadata.size,
  };
}

}  // namespace

std::filesystem::path staging_folder(const std::filesystem::path& home) { return home / "pending" / "zanvel"; }

std::string staged_metadata_text(const ReleaseCandidate& candidate) {
  nlohmann::ordered_json metadata = {
      {"platform", {{"os", os_word(candidate.platform.os)}, {"arch", arch_word(candidate.platform.arch)}}},
      {"version", candidate.version.text},
      {"build", candidate.build},
      {"commit", candidate.commit},
      {"notes", candidate.notes},
      {"filename", candidate.filename},
      {"url", std::string(candidate.url.buffer())},
      {"sigUrl", std::string(candidate.sigUrl.buffer())},
      {"sha256", candidate.sha256},
      {"size", candidate.size},
  };
  if (candidate.notes.empty()) metadata["notes"] = nlohmann::ordered_json::array();
  return metadata.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, UpdateError> write_staged_metadata(const std::filesystem::path& folder,
                                                       const ReleaseCandidate& candidate) {
  const std::string text = staged_metadata_text(candidate);
  const std::filesystem::path temporary = folder / "pending.json.tmp";
  const std::filesystem::path target = folder / "pending.json";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return std::unexpected(UpdateError::io(temporary, std::make_error_code(std::errc::io_error)));
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) return std::unexpected(UpdateError::io(target, error));
  return {};
}

std::expected<std::string, std::error_code> file_sha256(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(std::make_error_code(std::errc::io_error));
  util::Sha256Stream digest;
  char block[16384];
  while (in) {
    in.read(block, sizeof block);
    if (in.bad()) return std::unexpected(std::make_error_code(std::errc::io_error));
    digest.add(std::string_view(block, static_cast<std::size_t>(in.gcount())));
  }
  return digest.hex();
}

std::optional<StagedRelease> load_staged_release(const std::filesystem::path& folder, const RunningBuild& running) {
  auto text = util::read_whole_file(folder / "pending.json");
  if (!text) return std::nullopt;
  auto metadata = json::read_record<StagedReleaseMetadata>(*text);
  if (!metadata) {
    delete_folder(folder);
    return std::nullopt;
  }
  const std::string filename = metadata->filename;
  auto candidate = candidate_of(std::move(*metadata), running);
  if (!candidate) {
    delete_folder(folder);
    return std::nullopt;
  }
  if (!bare_file_name(filename)) return std::nullopt;
  const std::filesystem::path file = folder / filename;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size != candidate->size) {
    delete_folder(folder);
    return std::nullopt;
  }
  auto digest = file_sha256(file);
  if (!digest || *digest != util::ascii_lower(candidate->sha256)) {
    delete_folder(folder);
    return std::nullopt;
  }
  candidate->sha256 = util::ascii_lower(candidate->sha256);
  return StagedRelease{std::move(*candidate), file};
}

}  // namespace zanvel::updater
