#include "core/agent_bridge/bridge.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "core/util/crypto.h"

namespace zanvel::agent_bridge {
namespace {

using SessionList = std::vector<ConnectedSession>;
using PromptList = std::vector<IslandPromptItem>;

runtime::WatchSender<SessionList> make_sessions_out() { return runtime::watch(SessionList{}).first; }
runtime::WatchSender<PromptList> make_prompts_out() { return runtime::watch(PromptList{}).first; }

// A connection to the socket path so that an accept that waits returns; -1 when none.
int wake_accept(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) {
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  (void)::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  return fd;
}

void remove_socket_file(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
    ::unlink(path.c_str());
  }
}

}  // namespace

Bridge::Bridge(BridgeConfig config)
    : config_(std::move(config)), sessions_out_(make_sessions_out()), prompts_out_(make_prompts_out()) {
  if (!config_.idle_probe) {
    config_.idle_probe = std::make_shared<ActiveIdleProvider>();
  }
}

void Bridge::publish_sessions() {
  SessionList copy;
  {
    std::lock_guard lock(mutex);
    copy = state.sessions;
  }
  sessions_out_.send(std::move(copy));
}

void Bridge::publish_prompts() {
  PromptList copy;
  {
    std::lock_guard lock(mutex);
    copy.reserve(state.prompts.size());
    for (const auto& [id, item] : state.prompts) {
      copy.push_back(item);
    }
  }
  std::stable_sort(copy.begin(), copy.end(),
                   [](const IslandPromptItem& a, const IslandPromptItem& b) { return a.created_at > b.created_at; });
  prompts_out_.send(std::move(copy));
}

void Bridge::send_line(std::uint64_t conn_id, const Json& value) {
  std::lock_guard lock(mutex);
  if (!state.server) {
    return;
  }
  std::string line = value.dump() + "\n";
  std::optional<runtime::Sender<std::string>> sender;
  {
    std::lock_guard registry_lock(state.server->registry->mutex);
    auto found = state.server->registry->outgoing.find(conn_id);
    if (found != state.server->registry->outgoing.end()) {
      sender = found->second;
    }
  }
  if (sender) {
    (void)sender->try_send(std::move(line));
  }
}

void stop_server(BridgeServer& server) {
  {
    std::lock_guard lock(server.registry->mutex);
    server.registry->outgoing.clear();
  }
  server.stop_flag->store(true);
  const int wake = wake_accept(server.path);
  {
    // Shut down under the lock: a reader closes its descriptor only after it left the map, so
    // no descriptor here can have been closed and reused.
    std::lock_guard lock(server.sockets->mutex);
    for (const auto& [conn_id, fd] : server.sockets->descriptors) {
      ::shutdown(fd, SHUT_RDWR);
    }
    server.sockets->descriptors.clear();
  }
  server.accept_task.abort();
  remove_socket_file(server.path);
  if (wake >= 0) {
    ::close(wake);
  }
}

void teardown_state(Bridge& bridge) {
  std::unique_ptr<BridgeServer> server;
  std::optional<runtime::TaskHandle<void>> protocol_task;
  std::optional<runtime::TaskHandle<void>> recheck_task;
  std::vector<runtime::TaskHandle<void>> hold_tasks;
  std::vector<std::pair<std::string, runtime::OneshotSender<Json>>> replies;
  {
    std::lock_guard lock(bridge.mutex);
    Bridge::State& state = bridge.state;
    server = std::move(state.server);
    protocol_task = std::exchange(state.protocol_task, std::nullopt);
    recheck_task = std::exchange(state.recheck_task, std::nullopt);
    for (auto& [session_id, hold] : state.finish_holds) {
      hold_tasks.push_back(std::move(hold.timer));
    }
    state.finish_holds.clear();
    for (auto& [id, sender] : state.pending_replies) {
      replies.emplace_back(id, std::move(sender));
    }
    state.pending_replies.clear();
    state.sessions.clear();
    state.session_of_conn.clear();
    state.hello_conns.clear();
    state.prompts.clear();
    state.question_conns.clear();
    state.presented.clear();
  }
  if (server) {
    stop_server(*server);
  }
  if (protocol_task) {
    protocol_task->abort();
  }
  if (recheck_task) {
    recheck_task->abort();
  }
  for (const auto& task : hold_tasks) {
    task.abort();
  }
  for (auto& [id, sender] : replies) {
    (void)sender.send(Json{{"message", "Zanvel stopped"}, {"status", "cancelled"}});
  }
  bridge.publish_sessions();
  bridge.publish_prompts();
}

std::string new_request_id() {
  std::string bytes = util::random_bytes(16).value_or("");
  if (bytes.size() != 16) {
    std::random_device device;
    bytes.clear();
    for (int i = 0; i < 16; ++i) {
      bytes.push_back(static_cast<char>(device() & 0xff));
    }
  }
  const std::string hex = util::hex_lower(bytes);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

}  // namespace zanvel::agent_bridge
