// A voice agent spawned on a small runtime over the test doubles, with helpers that wait (within
// real-time bounds) for what the actor does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/agent/actor.h"
#include "core/agent/agent_doubles_for_tests.h"
#include "core/runtime/clock.h"
#include "core/runtime/testing.h"

namespace zanvel::agent::testing {

class AgentFixture : public runtime::testing::RuntimeFixture {
 protected:
  void TearDown() override {
    handle_.reset();
    if (runtime::clock::is_paused()) {
      runtime::clock::resume();
    }
  }

  AgentDeps deps() {
    AgentDeps deps;
    deps.memory = memory_;
    deps.live = sessions_;
    deps.audio = audio_;
    deps.screen = screen_;
    deps.transcriber = std::make_shared<NullTranscriber>();
    deps.extensions = extensions_;
    return deps;
  }

  AgentHandle& spawn(AgentConfig config = {}) { return spawn_with(std::move(config), deps()); }
  AgentHandle& spawn_with(AgentConfig config, AgentDeps deps) {
    handle_.emplace(handle::spawn(*runtime_, std::move(config), std::move(deps)));
    notices_.emplace(handle_->subscribe());
    return *handle_;
  }

  void send(AgentCommand command) { ASSERT_TRUE(handle_->try_send(std::move(command))); }

  // Every command sent before has been handled.
  void settle() { ASSERT_TRUE(runtime::testing::run_bounded(*runtime_, handle_->settle())); }

  // Starts a conversation and makes its session ready.
  std::shared_ptr<ScriptedLiveSession> open_ready() {
    send(command::StartConversation{});
    settle();
    auto session = sessions_->last();
    EXPECT_TRUE(session);
    session->play(voice::event::SessionReady{false});
    EXPECT_TRUE(wait_phase(AgentPhase::Listening));
    return session;
  }

  template <class Condition>
  bool eventually(Condition condition) {
    return runtime::testing::eventually(condition);
  }
  bool wait_phase(AgentPhase phase) {
    return eventually([&] { return handle_->state().phase == phase; });
  }

  // The notices received so far.
  std::vector<AgentNotice> take_notices() {
    std::vector<AgentNotice> taken;
    while (auto notice = notices_->try_recv()) {
      taken.push_back(std::move(*notice));
    }
    return taken;
  }
  // Waits for a notice of kind N and gives it, skipping the others.
  template <class N>
  std::optional<N> wait_notice() {
    std::optional<N> found;
    eventually([&] {
      while (auto notice = notices_->try_recv()) {
        if (auto* typed = std::get_if<N>(&*notice)) {
          found = *typed;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  std::shared_ptr<ScriptedSessions> sessions_ = std::make_shared<ScriptedSessions>();
  std::shared_ptr<RecordingAudio> audio_ = std::make_shared<RecordingAudio>();
  std::shared_ptr<FixedScreen> screen_ = std::make_shared<FixedScreen>();
  std::shared_ptr<RecallMemory> memory_ = std::make_shared<RecallMemory>();
  std::shared_ptr<ExtensionHost> extensions_;
  std::optional<AgentHandle> handle_;
  std::optional<runtime::BroadcastReceiver<AgentNotice>> notices_;
};

}  // namespace zanvel::agent::testing
