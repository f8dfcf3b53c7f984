#include <git2.h>

#include <map>
#include <memory>
#include <variant>

#include "core/memory/read_text.h"
#include "core/memory/repo.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::memory::repo {
namespace {

struct StagedTree {
  std::map<std::string, std::variant<git_oid, std::unique_ptr<StagedTree>>> entries;
};

template <typename T, void (*Free)(T*)>
struct GitPtr {
  T* ptr = nullptr;
  GitPtr() = default;
  GitPtr(const GitPtr&) = delete;
  GitPtr& operator=(const GitPtr&) = delete;
  ~GitPtr() {
    if (ptr != nullptr) Free(ptr);
  }
};

using Repository = GitPtr<git_repository, git_repository_free>;
using Commit = GitPtr<git_commit, git_commit_free>;
using Index = GitPtr<git_index, git_index_free>;
using Tree = GitPtr<git_tree, git_tree_free>;
using TreeBuilder = GitPtr<git_treebuilder, git_treebuilder_free>;
using Signature = GitPtr<git_signature, git_signature_free>;
using RevWalk = GitPtr<git_revwalk, git_revwalk_free>;

void ensure_library() {
  static const int initialised = git_libgit2_init();
  (void)initialised;
}

MemoryError git_failure() {
  const git_error* error = git_error_last();
  return MemoryError::git(error != nullptr && error->message != nullptr ? error->message : "unknown error");
}

bool skipped_name(const std::string& name) {
  if (name == ".git" || name == ".dream-state.json") return true;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return util::ascii_lower(name.substr(dot + 1)) == "tmp";
}

std::expected<void, MemoryError> stage_folder(git_repository* repo, const std::filesystem::path& folder,
                                              StagedTree& tree) {
  std::error_code code;
  std::filesystem::directory_iterator it(folder, code);
  if (code) return std::unexpected(MemoryError::io(folder, code.message()));
  for (; it != std::filesystem::directory_iterator(); it.increment(code)) {
    if (code) return std::unexpected(MemoryError::io(folder, code.message()));
    const auto& path = it->path();
    const std::string name = util::utf8_lossy(path.filename().string());
    if (skipped_name(name) || it->is_symlink(code)) continue;
    if (it->is_directory(code)) {
      auto sub = std::make_unique<StagedTree>();
      if (auto staged = stage_folder(repo, path, *sub); !staged) return staged;
      tree.entries[name] = std::move(sub);
      continue;
    }
    const auto bytes = read_text(path);
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes) return std::unexpected(MemoryError::io(path, "the file went away while staged"));
    git_oid blob;
    if (git_blob_create_from_buffer(&blob, repo, (*bytes)->data(), (*bytes)->size()) != 0) {
      return std::unexpected(git_failure());
    }
    tree.entries[name] = blob;
  }
  return {};
}

// The tree's id, or none for a folder without any file below it.
std::expected<std::optional<git_oid>, MemoryError> write_tree(git_repository* repo, const StagedTree& tree,
                                                              bool keep_empty) {
  TreeBuilder builder;
  if (git_treebuilder_new(&builder.ptr, repo, nullptr) != 0) return std::unexpected(git_failure());
  for (const auto& [name, entry] : tree.entries) {
    git_oid id;
    git_filemode_t mode = GIT_FILEMODE_BLOB;
    if (const auto* blob = std::get_if<git_oid>(&entry)) {
      id = *blob;
    } else {
      auto sub = write_tree(repo, *std::get<std::unique_ptr<StagedTree>>(entry), false);
      if (!sub) return std::unexpected(sub.error());
      if (!*sub) continue;
      id = **sub;
      mode = GIT_FILEMODE_TREE;
    }
    if (git_treebuilder_insert(nullptr, builder.ptr, name.c_str(), &id, mode) != 0) {
      return std::unexpected(git_failure());
    }
  }
  if (!keep_empty && git_treebuilder_entrycount(builder.ptr) == 0) return std::optional<git_oid>();
  git_oid written;
  if (git_treebuilder_write(&written, builder.ptr) != 0) return std::unexpected(git_failure());
  return std::optional<git_oid>(written);
}

std::expected<void, MemoryError> write_index(git_repository* repo, const git_oid& tree_id) {
  Tree tree;
  Index index;
  if (git_tree_lookup(&tree.ptr, repo, &tree_id) != 0 || git_repository_index(&index.ptr, repo) != 0 ||
      git_index_read_tree(index.ptr, tree.ptr) != 0 || git_index_write(index.ptr) != 0) {
    return std::unexpected(git_failure());
  }
  return {};
}

std::string first_line(std::string_view message) {
  const std::string text = util::utf8_lossy(message);
  std::string_view line = text;
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(util::trim_whitespace(line));
}

std::optional<std::string> commit_date(const git_signature* author) {
  if (author == nullptr) return std::nullopt;
  long long offset = static_cast<long long>(author->when.offset) * 60;
  if (offset > 86399 || offset < -86399) offset = 0;
  const std::time_t local = static_cast<std::time_t>(author->when.time + offset);
  std::tm day{};
  if (::gmtime_r(&local, &day) == nullptr) return std::nullopt;
  char buffer[32];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &day);
  if (length == 0) return std::nullopt;
  return std::string(buffer, length);
}

}  // namespace

bool init_repository(const std::filesystem::path& folder) {
  ensure_library();
  git_repository_init_options options = GIT_REPOSITORY_INIT_OPTIONS_INIT;
  options.flags = GIT_REPOSITORY_INIT_MKPATH;
  const std::string branch(kBranch);
  options.initial_head = branch.c_str();
  Repository repo;
  if (git_repository_init_ext(&repo.ptr, folder.c_str(), &options) != 0) return false;
  const auto config_path = folder / ".git" / "config";
  // A config that could not be read is left as libgit2 wrote it.
  const auto read = read_text(config_path);
  if (!read) return false;
  std::string config = read->value_or("");
  if (config.find("[user]") != std::string::npos) return true;
  if (!config.empty() && !config.ends_with('\n')) config += '\n';
  config += "[user]\n\tname = " + std::string(kCommitName) + "\n\temail = " + std::string(kCommitEmail) + "\n";
  std::FILE* file = std::fopen(config_path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(config.data(), 1, config.size(), file) == config.size();
  return std::fclose(file) == 0 && written;
}

std::expected<bool, MemoryError> commit_folder(const std::filesystem::path& folder, std::string_view message) {
  ensure_library();
  Repository repo;
  if (git_repository_open_ext(&repo.ptr, folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    return std::unexpected(git_failure());
  }
  StagedTree staged;
  if (auto done = stage_folder(repo.ptr, folder, staged); !done) return std::unexpected(done.error());
  auto tree_id = write_tree(repo.ptr, staged, true);
  if (!tree_id) return std::unexpected(tree_id.error());
  Commit parent;
  git_oid head;
  if (git_reference_name_to_id(&head, repo.ptr, "HEAD") == 0 && git_commit_lookup(&parent.ptr, repo.ptr, &head) == 0) {
    if (git_oid_equal(git_commit_tree_id(parent.ptr), &**tree_id)) return false;
  } else {
    git_error_clear();
  }
  if (auto indexed = write_index(repo.ptr, **tree_id); !indexed) return std::unexpected(indexed.error());
  Tree tree;
  Signature signature;
  const std::string name(kCommitName);
  const std::string email(kCommitEmail);
  const std::string text(message);
  const git_commit* parents[] = {parent.ptr};
  git_oid created;
  if (git_tree_lookup(&tree.ptr, repo.ptr, &**tree_id) != 0 ||
      git_signature_now(&signature.ptr, name.c_str(), email.c_str()) != 0 ||
      git_commit_create(&created, repo.ptr, "HEAD", signature.ptr, signature.ptr, nullptr, text.c_str(), tree.ptr,
                        parent.ptr != nullptr ? 1 : 0, parents) != 0) {
    return std::unexpected(git_failure());
  }
  return true;
}

void commit_all(MemoryStore& store, std::string_view message) {
  std::lock_guard lock(store.commit_mutex());
  auto folder = FolderLock::take(store.root(), FolderAccess::Exclusive);
  if (!folder) {
    log::write_line("memory: git commit failed: " + folder.error());
    return;
  }
  if (auto committed = commit_folder(store.root(), message); !committed) {
    log::write_line("memory: git commit failed: " + committed.error().message());
  }
}

std::vector<MemoryCommit> recent_commits(MemoryStore& store, std::size_t limit) {
  ensure_library();
  std::lock_guard lock(store.commit_mutex());
  std::vector<MemoryCommit> commits;
  Repository repo;
  RevWalk walk;
  if (git_repository_open_ext(&repo.ptr, store.root().c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0 ||
      git_revwalk_new(&walk.ptr, repo.ptr) != 0 || git_revwalk_push_head(walk.ptr) != 0) {
    return commits;
  }
  git_oid id;
  for (std::size_t taken = 0; taken < limit && git_revwalk_next(&id, walk.ptr) == 0; ++taken) {
    Commit commit;
    if (git_commit_lookup(&commit.ptr, repo.ptr, &id) != 0) continue;
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &id);
    const char* raw = git_commit_message_raw(commit.ptr);
    commits.push_back({std::string(hex, 7), commit_date(git_commit_author(commit.ptr)), first_line(raw ? raw : "")});
  }
  return commits;
}

}  // namespace zanvel::memory::repo
