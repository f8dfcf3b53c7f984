// The store of enabled skills: skills.json in the home folder (a JSON array of skill ids) and its
// copy in memory. Not thread-safe: each owner keeps its store behind its own lock.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::skills {

struct SkillsError {
  std::string message;
};

class SkillsStore {
 public:
  // The store of `home`/skills.json with the ids read from it; never fails. Stale temporary
  // files of interrupted writes in `home` are removed first.
  static SkillsStore open(const std::filesystem::path& home);

  // Replaces the in-memory ids with a fresh read of the file.
  void reload();

  // Keeps the known skill ids of `ids` (first appearance, given order), makes them the in-memory
  // list even when writing then fails, and replaces the file whole in one atomic step.
  std::expected<void, SkillsError> save(std::span<const std::string> ids);

  const std::filesystem::path& path() const { return path_; }
  const std::vector<std::string>& ids() const { return ids_; }

 private:
  SkillsStore(std::filesystem::path path, std::vector<std::string> ids)
      : path_(std::move(path)), ids_(std::move(ids)) {}

  std::filesystem::path path_;
  std::vector<std::string> ids_;
};

// A JSON array of strings and nothing after it but white space.
std::expected<std::vector<std::string>, SkillsError> parse_id_list(std::string_view text);

// The cleaned ids of the file; empty when it is missing, unreadable or not such an array. A file
// that is unreadable or not such an array is first kept aside as "skills.json.bad-<timestamp>".
std::vector<std::string> read_id_list(const std::filesystem::path& path);

// Known skill ids only (exact comparison), each at its first appearance, in the given order.
std::vector<std::string> clean_ids(std::span<const std::string> ids);

}  // namespace zanvel::skills
