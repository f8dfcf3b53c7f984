#include "core/subagents/handoff.h"

#include <git2.h>

#include <system_error>

#include <fmt/format.h>

#include "core/files/unicode_text.h"
#include "core/log/log.h"
#include "core/subagents/desk.h"
#include "core/subagents/draft.h"
#include "core/subagents/vek.h"
#include "core/subagents/watch.h"
#include "core/util/crypto.h"
#include "core/util/utf8.h"

namespace zanvel::subagents::handoff {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Json error(std::string sentence) { return Json{{"error", std::move(sentence)}}; }

std::string path_text(const fs::path& path) { return util::utf8_lossy(path.native()); }

bool is_folder(const std::string& text) {
  std::error_code code;
  return !text.empty() && fs::is_directory(fs::path(text), code);
}

std::optional<std::string> git_init(const fs::path& folder) {
  static const int initialised = git_libgit2_init();
  (void)initialised;
  git_repository* repo = nullptr;
  if (git_repository_init(&repo, folder.c_str(), 0) != 0) {
    const git_error* last = git_error_last();
    return last && last->message ? last->message : "unknown error";
  }
  git_repository_free(repo);
  return std::nullopt;
}

std::string agent_id_of(const HandOffArgs& args) {
  if (args.casual) return "casual";
  std::string agent(files::trim_unicode(args.agent));
  if (agent == "complex") return "";
  return agent;
}

// Creates, initialises and registers a new project; its folder, or the error answer.
boost::asio::awaitable<std::expected<std::string, Json>> create_project(Subagents& registry, std::string name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.starts_with('.')) {
    co_return std::unexpected(error(fmt::format("{} is not a folder name.", name)));
  }
  fs::path path = registry.lock()->projects_root / name;
  std::error_code code;
  if (fs::exists(fs::symlink_status(path, code))) {
    co_return std::unexpected(error(fmt::format("{} already exists.", path_text(path))));
  }
  fs::create_directories(path, code);
  if (code) co_return std::unexpected(error(fmt::format("Could not create {}: {}", path_text(path), code.message())));
  if (auto failed = git_init(path)) {
    co_return std::unexpected(error(fmt::format("git init failed in {}: {}", path_text(path), *failed)));
  }
  auto desk = desk::locate(registry);
  if (!desk) co_return std::unexpected(error(std::string(desk::kNotInstalled)));
  std::vector<std::string> command_args{"project", "add", path_text(path)};
  auto added = co_await desk::run(*desk, 60s, std::move(command_args));
  if (!added.success) {
    co_return std::unexpected(error(fmt::format("Zanvel Agents Chat did not add {}: {}", path_text(path),
                                                files::trim_unicode(added.standard_error))));
  }
  log::write_line("subagents: created project " + path_text(path));
  co_return path_text(path);
}

// A folder the model chose lies under the guard, or is one of the app's own projects.
boost::asio::awaitable<bool> folder_allowed(Subagents& registry, const HandOffArgs& args, const std::string& folder) {
  if (!args.folder_guard || args.folder_guard->resolve(folder)) co_return true;
  auto desk = desk::locate(registry);
  if (!desk) co_return false;
  auto projects = co_await desk::list_projects(*desk);
  if (!projects) co_return false;
  std::error_code code;
  const fs::path wanted = fs::weakly_canonical(fs::path(folder), code);
  for (const auto& project : *projects) {
    std::error_code other;
    if (fs::weakly_canonical(fs::path(project.workspace_root), other) == wanted) co_return true;
  }
  co_return false;
}

std::expected<std::vector<std::string>, Json> checked_files(const std::vector<std::string>& files) {
  std::vector<std::string> attachments;
  for (const auto& entry : files) {
    std::string_view trimmed = files::trim_unicode(entry);
    if (trimmed.empty()) continue;
    std::string path = path_text(desk::expand_home(trimmed));
    std::error_code code;
    auto status = fs::status(fs::path(path), code);
    if (code || !fs::exists(status)) return std::unexpected(error(fmt::format("No file at {}.", path)));
    if (fs::is_directory(status)) {
      return std::unexpected(error(fmt::format("{} is a folder; attach files, not folders.", path)));
    }
    attachments.push_back(std::move(path));
  }
  return attachments;
}

boost::asio::awaitable<std::expected<std::vector<std::string>, Json>> provider_args(const HandOffArgs& args,
                                                                                     const std::string& agent_id,
                                                                                     const std::optional<ZanvelAgents>& desk) {
  using Result = std::expected<std::vector<std::string>, Json>;
  if (args.runner) {
    co_return agent_id.empty() ? Result(std::vector<std::string>{}) : Result(std::vector<std::string>{"--provider", agent_id});
  }
  if (!desk) co_return std::unexpected(error(std::string(desk::kNotInstalled)));
  const bool started = co_await desk::ensure_started(*desk);
  if (!started) {
    co_return std::unexpected(
        error("Zanvel Agents Chat did not start. Its folder is set in the dashboard under Connections."));
  }
  if (agent_id.empty()) co_return std::vector<std::string>{"--provider", "vek", "--model", "default"};
  auto models = co_await desk::default_models(*desk);
  auto found = models.find(agent_id);
  if (found == models.end()) {
    std::vector<std::string> names;
    for (const auto& [name, model] : models) names.push_back(name);
    co_return std::unexpected(error(
        fmt::format("No agent named {} in Zanvel Agents Chat. Available: {}.", agent_id, fmt::join(names, ", "))));
  }
  if (found->second.empty()) {
    co_return std::unexpected(error(fmt::format(
        "{} has no default model in Zanvel Agents Chat. Leave the agent out to use Zanvel Agents Chat's own default.",
        agent_id)));
  }
  co_return std::vector<std::string>{"--provider", agent_id, "--model", found->second};
}

boost::asio::awaitable<Json> open_draft(std::shared_ptr<Subagents> registry, const std::string& goal,
                                        const std::string& folder, const std::string& agent_id,
                                        std::vector<std::string> attachments, bool screenshot) {
  auto prepared = co_await draft::prepare_attachments(std::move(attachments), *registry, new_job_id(), screenshot);
  std::optional<ZanvelAgents> desk = registry->lock()->desk_override;
  if (!desk) {
    if (desk_process::locate_app()) desk = desk::locate(*registry);
    if (!desk) co_return error("Zanvel Chat is not installed.");
  }
  std::string link = draft_link(goal, folder, agent_id.empty() ? "vek" : agent_id, prepared);
  if (!desk::launch_app(*desk, {link})) co_return error("Could not open the draft: failed to start Zanvel Chat.");
  co_return Json{{"drafted", true}, {"message", std::string(kDraftMessage)}};
}

std::string attachment_message(const std::string& goal, const std::vector<std::string>& attachments) {
  std::string message = goal;
  for (const auto& path : attachments) message += "\n[Attached file: " + path + "]";
  return message;
}

}  // namespace

std::string new_job_id() { return util::uuid_v4().value_or(""); }

std::string job_title(std::string_view goal) {
  if (files::count_chars(goal) <= 60) return std::string(goal);
  return std::string(files::first_chars(goal, 57)) + "\u2026";
}

std::string url_encode_component(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::string draft_link(std::string_view goal, std::string_view folder, std::string_view provider,
                       const std::vector<std::string>& attachments) {
  std::string link = fmt::format("zanvel-chat://new?prompt={}&project={}&provider={}", url_encode_component(goal),
                                 url_encode_component(folder), url_encode_component(provider));
  for (const auto& path : attachments) link += "&attach=" + url_encode_component(path);
  return link;
}

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into this frame; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
boost::asio::awaitable<Json> hand_off(HandOffArgs args, std::shared_ptr<Subagents> registry) {
  if (args.finder_selection) {
    co_return error(
        "Attaching the file manager's selection is not available on this system yet. Ask which files to attach and "
        "pass their paths in files.");
  }
  const std::string goal(files::trim_unicode(args.goal));
  if (goal.empty()) co_return error("Say what the job is.");
  const std::string agent_id = agent_id_of(args);
  std::string folder = path_text(desk::expand_home(args.folder));
  const std::string new_project(files::trim_unicode(args.new_project));
  const bool creates_project = !new_project.empty();
  if (creates_project) {
    if (args.runner) co_return error("A new project can only be started in Zanvel Agents Chat.");
    auto created = co_await create_project(*registry, new_project);
    if (!created) co_return created.error();
    folder = std::move(*created);
  }
  if (!is_folder(folder)) {
    co_return error(fmt::format("No project folder at {}. Ask the user which project this is for.", folder));
  }
  bool allowed = true;
  if (!creates_project) allowed = co_await folder_allowed(*registry, args, folder);
  if (!allowed) {
    co_return error(fmt::format(
        "{} is outside the home folder and is not a Zanvel Agents Chat project. Ask the user which project this is "
        "for.",
        folder));
  }
  auto attachments = checked_files(args.files);
  if (!attachments) co_return attachments.error();
  if (args.draft && !args.runner) {
    co_return co_await open_draft(registry, goal, folder, agent_id, std::move(*attachments), args.screenshot);
  }
  const bool overridden = registry->lock()->desk_override.has_value();
  auto desk = desk::locate(*registry);
  if (!overridden && !args.runner) {
    if (!desk) co_return error(std::string(desk::kNotInstalled));
    if (!vek::find_binary()) {
      co_return error(
          "vek sub-agents are not installed. The user can install vek in the dashboard under Connections.");
    }
  }
  auto providers = co_await provider_args(args, agent_id, desk);
  if (!providers) co_return providers.error();

  Job job;
  job.id = new_job_id();
  job.title = job_title(goal);
  job.agent = !agent_id.empty() ? agent_id : args.runner ? *args.runner : "Zanvel Agents";
  job.goal = goal;
  job.folder = folder;
  job.last_ask = goal;
  job.runner = args.runner;
  auto prepared = co_await draft::prepare_attachments(std::move(*attachments), *registry, job.id, args.screenshot);
  registry->lock()->jobs.push_back(job);
  jobs::save(*registry);
  jobs::publish(*registry, job.id);
  registry::refresh(*registry);

  std::vector<std::string> start{"start", folder, attachment_message(goal, prepared), "--title", job.title,
                                 "--generate-title"};
  start.insert(start.end(), providers->begin(), providers->end());
  if (args.runner) {
    watch::start(*registry, job.id, std::move(start));
    co_return Json{{"started", true}, {"message", std::string(kRunnerStartedMessage)}};
  }
  auto open = co_await desk::open_thread(*desk, std::move(start));
  if (!jobs::set_thread(*registry, job.id, open)) {
    jobs::remove(*registry, job.id);
    co_return error("Zanvel Agents Chat did not start the thread: " + open.error);
  }
  watch::spawn_watcher(*registry, job.id, *desk);
  co_return Json{{"started", true}, {"message", std::string(kStartedMessage)}};
}
#pragma GCC diagnostic pop

}  // namespace zanvel::subagents::handoff
