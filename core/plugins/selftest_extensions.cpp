#include "core/plugins/selftest_extensions.h"

#include <sys/socket.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/json/writer.h"
#include "core/plugins/core_services.h"
#include "core/plugins/routing.h"
#include "core/plugins/selftest_ext_harness.h"
#include "core/provider/dispatch.h"
#include "core/provider/load.h"
#include "core/provider/provider_store.h"
#include "core/runtime/runtime.h"
#include "core/secrets/secret_store.h"
#include "core/util/base64.h"

namespace zanvel::plugins::selftest {
namespace {

using Json = nlohmann::json;

// The general host of "extension-call": an empty task list and a started hand-off.
class ExtensionCallHost final : public HostServices {
 public:
  HostResult<Json> run_task_op(const std::string&, const Json&) override { return Json{{"tasks", Json::array()}}; }
  HostResult<Json> hand_off(const HandoffRequest& request) override {
    return Json{{"running", request.runner}, {"started", true}};
  }
};

// The host of "cloud-handoff": the loopback mock as the account's gateway, and a started hand-off.
class CloudHandoffHost final : public HostServices {
 public:
  explicit CloudHandoffHost(std::string base_url) : base_url_(std::move(base_url)) {}
  HostResult<GatewayLease> gateway_lease() override { return GatewayLease{base_url_, "fixture-token1"}; }
  HostResult<Json> hand_off(const HandoffRequest& request) override {
    return Json{{"running", request.runner}, {"started", true}};
  }

 private:
  std::string base_url_;
};

// The stub's listener that prepare_local_models bound for the run.
std::mutex g_prepared_mutex;
std::optional<Listener> g_prepared;

std::optional<Listener> take_prepared_listener() {
  std::lock_guard lock(g_prepared_mutex);
  return std::exchange(g_prepared, std::nullopt);
}

bool has_key(const std::optional<Json>& reply, const char* key) {
  return reply && reply->is_object() && reply->contains(key);
}

boost::asio::awaitable<bool> exercise(const std::string& name, std::shared_ptr<PluginManager> manager) {
  if (name == "animations") {
    const Json arguments{{"request", ""}};
    auto reply = co_await call_tool_blocking(manager, "animations_animate", arguments);
    co_return has_key(reply, "error");
  }
  if (name == "cloud-handoff") {
    const Json arguments{{"goal", "probe"}, {"folder", "/tmp"}};
    auto reply = co_await call_tool_blocking(manager, "cloud_handoff_start", arguments);
    co_return reply && reply->is_object() && reply->value("started", Json()) == Json(true);
  }
  if (name == "zanvel-agents") {
    const Json arguments = Json::object();
    auto reply = co_await call_tool_blocking(manager, "zanvel_agents_tasks", arguments);
    co_return has_key(reply, "tasks");
  }
  if (name == "local-models") co_return manager->problems().empty();
  if (name == "pokey") {
    const Json event{{"name", "pokey_status"}, {"op", "event"}, {"payload", Json::object()}};
    for (const LoadedHandle& extension : manager->loaded_extensions()) runtime::request(*extension, event);
    co_return manager->problems().empty() && manager->declared_tools(1).empty();
  }
  const Json arguments = Json::object();
  auto reply = co_await call_tool_blocking(manager, "text_zanvel_connect", arguments);
  co_return has_key(reply, "error");
}

std::string text_of(const std::filesystem::path& path) { return path.string(); }

}  // namespace

boost::asio::awaitable<bool> run_extension_call(::zanvel::selftest::SelftestContext context) {
  const auto repo = find_extensions_repo(*context.settings, context.args);
  if (!repo) {
    std::cout << "extension-call: " << kNoRepository << std::endl;
    co_return false;
  }
  bool verdict = true;
  static const std::vector<std::string> kExtensions{"animations",   "cloud-handoff", "zanvel-agents",
                                                    "local-models", "pokey",         "text-zanvel"};
  for (const std::string& name : kExtensions) {
    auto listing = load_repo_listing(*repo, *context.settings, name);
    if (!listing) {
      std::cout << "extension-call: FAIL " << name << ": " << listing.error() << std::endl;
      verdict = false;
      continue;
    }
    std::shared_ptr<HostServices> host;
    if (name == "local-models") {
      host = std::make_shared<NoHostServices>();
    } else {
      host = std::make_shared<ExtensionCallHost>();
    }
    auto manager = co_await install_from_local_store(context.home, std::move(*listing), std::move(host));
    if (!manager) {
      std::cout << "extension-call: FAIL " << name << ": " << manager.error() << std::endl;
      verdict = false;
      continue;
    }
    const bool passed = co_await exercise(name, *manager);
    (*manager)->uninstall(name);
    std::cout << "extension-call: " << (passed ? "ok" : "FAIL") << " " << name << std::endl;
    verdict &= passed;
  }
  co_return verdict;
}

boost::asio::awaitable<bool> run_local_models(::zanvel::selftest::SelftestContext context) {
  const auto repo = find_extensions_repo(*context.settings, context.args);
  if (!repo) {
    std::cout << "local-models: " << kNoRepository << std::endl;
    co_return false;
  }
  auto listing = load_repo_listing(*repo, *context.settings, "local-models");
  if (!listing) {
    std::cout << "local-models: FAIL " << listing.error() << std::endl;
    co_return false;
  }
  auto listener = take_prepared_listener();
  if (!listener) co_return false;
  const int listening = listener->fd.get();
  std::thread stub([listener = std::move(*listener)]() mutable { serve_models(std::move(listener)); });
  auto stop_stub = [&] {
    ::shutdown(listening, SHUT_RDWR);
    stub.join();
  };
  auto provider = provider::settings::load(
      context.home, {.executor = context.runtime->executor(),
                     .account = nullptr,
                     .secrets = secrets::SecretStore::open(context.home, secrets::StoreMode::Selftest)});
  if (!provider) {
    stop_stub();
    co_return false;
  }
  auto services = std::make_shared<CoreServices>(*context.runtime, CoreServiceParts{.provider = *provider});
  auto manager = co_await install_from_local_store(context.home, std::move(*listing), services);
  if (!manager) {
    std::cout << "local-models: FAIL install" << std::endl;
    stop_stub();
    co_return false;
  }
  const bool ready = core_services::local_endpoint(**provider).has_value();
  bool reply_ok = false;
  if (ready) {
    const provider::GeminiRequest request{
        {"contents", Json::array({{{"role", "user"}, {"parts", Json::array({{{"text", "Reply: ready"}}})}}})}};
    auto reply = co_await provider::model::generate(std::chrono::seconds(10), *provider, "selftest-local", request);
    reply_ok = reply && json::write_compact(*reply).find("ready") != std::string::npos;
  }
  (*manager)->uninstall("local-models");
  const bool cleared = !core_services::local_endpoint(**provider).has_value();
  stop_stub();
  std::cout << "local-models: ready=" << (ready ? "true" : "false") << " reply_ok=" << (reply_ok ? "true" : "false")
            << " cleared=" << (cleared ? "true" : "false") << std::endl;
  co_return ready && reply_ok && cleared;
}

std::function<void()> prepare_local_models() {
  auto listener = bind_loopback_listener();
  if (!listener) return {};
  const std::string text_url = fmt::format("http://127.0.0.1:{}/v1", listener->port);
  const char* home = std::getenv("ZANVEL_HOME");
  const std::filesystem::path runtime_folder = std::filesystem::path(home != nullptr ? home : ".") / "local-runtime";
  ::setenv("ZANVEL_LOCAL_RUNTIME", runtime_folder.c_str(), 1);
  ::setenv("ZANVEL_LOCAL_TEXT_URL", text_url.c_str(), 1);
  ::setenv("ZANVEL_LOCAL_TEXT_MODEL", "selftest-local", 1);
  {
    std::lock_guard lock(g_prepared_mutex);
    g_prepared = std::move(*listener);
  }
  return [] {
    take_prepared_listener();
    ::unsetenv("ZANVEL_LOCAL_RUNTIME");
    ::unsetenv("ZANVEL_LOCAL_TEXT_URL");
    ::unsetenv("ZANVEL_LOCAL_TEXT_MODEL");
  };
}

boost::asio::awaitable<bool> run_cloud_handoff(::zanvel::selftest::SelftestContext context) {
  const auto repo = find_extensions_repo(*context.settings, context.args);
  if (!repo) {
    std::cout << "cloud-handoff: " << kNoRepository << std::endl;
    co_return false;
  }
  auto listing = load_repo_listing(*repo, *context.settings, "cloud-handoff");
  if (!listing) {
    std::cout << "cloud-handoff: FAIL " << listing.error() << std::endl;
    co_return false;
  }
  auto listener = bind_loopback_listener();
  if (!listener) co_return false;
  const int port = listener->port;
  const int listening = listener->fd.get();
  const std::string archive = util::base64_encode(gzip_stored_block(one_file_archive("b.txt", "from-selftest")));
  std::thread mock([listener = std::move(*listener), archive]() mutable { serve_handoff(std::move(listener), archive); });
  auto stop_mock = [&] {
    ::shutdown(listening, SHUT_RDWR);
    mock.join();
  };
  auto host = std::make_shared<CloudHandoffHost>(fmt::format("http://127.0.0.1:{}", port));
  auto manager = co_await install_from_local_store(context.home, std::move(*listing), host);
  if (!manager) {
    std::cout << "cloud-handoff: FAIL install" << std::endl;
    stop_mock();
    co_return false;
  }
  const auto folder = context.home / "cloud-folder";
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  std::ofstream(folder / "a.txt") << "hello";
  const std::string folder_text = text_of(folder);
  const Json start_arguments{{"folder", folder_text}, {"goal", "Selftest: add b.txt"}};
  auto start = co_await call_tool_blocking(*manager, "cloud_handoff_start", start_arguments);
  auto turn_work = [manager = *manager, folder_text]() -> Json {
    for (const LoadedHandle& extension : manager->loaded_extensions()) {
      if (extension->id != "cloud-handoff") continue;
      return runtime::request(*extension, Json{{"arguments", Json::array({"start", "unused", "Selftest: add b.txt"})},
                                               {"folder", folder_text},
                                               {"op", "turn"}});
    }
    return Json{{"error", "The extension cloud-handoff that ran this hand-off is not installed."}};
  };
  Json turn = co_await context.runtime->spawn_blocking(std::move(turn_work));
  stop_mock();
  (*manager)->uninstall("cloud-handoff");
  const bool b_txt = std::filesystem::is_regular_file(folder / "b.txt", code);
  const bool started = start && start->is_object() && start->value("started", Json()) == Json(true);
  const bool thread = turn.value(Json::json_pointer("/turn/threadId"), Json()) == Json("selftest-session");
  const bool ok = started && thread && b_txt;
  std::cout << "cloud-handoff: ok=" << (ok ? "true" : "false") << " b_txt=" << (b_txt ? "true" : "false") << std::endl;
  co_return ok;
}

}  // namespace zanvel::plugins::selftest
