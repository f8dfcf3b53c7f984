#include "core/agent/scripted_talk_key.h"

namespace zanvel::agent {

namespace {

template <class Shared>
class ScriptedGuard : public desktop::TalkKeyGuard {
 public:
  explicit ScriptedGuard(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  ~ScriptedGuard() override {
    std::lock_guard lock(shared_->mutex);
    shared_->running = false;
  }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace

ScriptedTalkKey::ScriptedTalkKey() : shared_(std::make_shared<Shared>()) {}

desktop::PortResult<std::unique_ptr<desktop::TalkKeyGuard>> ScriptedTalkKey::start(
    runtime::Sender<desktop::TalkKeyEvent> events) {
  std::lock_guard lock(shared_->mutex);
  shared_->events.reset();
  shared_->events.emplace(std::move(events));
  shared_->running = true;
  return std::make_unique<ScriptedGuard<Shared>>(shared_);
}

bool ScriptedTalkKey::push(desktop::TalkKeyKind kind) {
  std::lock_guard lock(shared_->mutex);
  return shared_->events && shared_->events->try_send({kind, runtime::now()}).has_value();
}

void ScriptedTalkKey::end() {
  std::lock_guard lock(shared_->mutex);
  shared_->events.reset();
}

bool ScriptedTalkKey::running() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

}  // namespace zanvel::agent
