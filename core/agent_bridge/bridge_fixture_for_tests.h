// Test support: a bridge on a small runtime, with a server record whose connections are plain
// queues that the test reads. For tests only.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "core/agent_bridge/bridge.h"
#include "core/runtime/testing.h"

namespace zanvel::agent_bridge::testing {

class BridgeFixture : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    config.runtime = runtime_.get();
  }

  void TearDown() override {
    if (bridge) {
      teardown_state(*bridge);
    }
  }

  std::shared_ptr<Bridge> make_bridge() {
    bridge = std::make_shared<Bridge>(config);
    return bridge;
  }

  // Installs a server record with one queue per connection id.
  void connect(std::initializer_list<std::uint64_t> conn_ids) {
    std::lock_guard lock(bridge->mutex);
    if (!bridge->state.server) {
      bridge->state.server = std::make_unique<BridgeServer>();
    }
    for (std::uint64_t id : conn_ids) {
      auto [sender, receiver] = runtime::channel<std::string>(std::numeric_limits<std::size_t>::max());
      std::lock_guard registry(bridge->state.server->registry->mutex);
      bridge->state.server->registry->outgoing.insert_or_assign(id, std::move(sender));
      lines.insert_or_assign(id, std::move(receiver));
    }
  }

  // The next line queued for `conn_id`, or empty.
  std::string next_line(std::uint64_t conn_id) {
    auto line = lines.at(conn_id).try_recv();
    return line ? *line : std::string();
  }

  BridgeConfig config;
  std::shared_ptr<Bridge> bridge;
  std::unordered_map<std::uint64_t, runtime::Receiver<std::string>> lines;
};

}  // namespace zanvel::agent_bridge::testing
