#include "app/writer_bridge/bridge.h"

#include "app/writer_bridge/practice.h"
#include "app/writer_overlay/overlay.h"

namespace zanvel::writer_bridge {
namespace {

namespace asio = boost::asio;
using commands::CommandResult;

CommandResult state_json(const writer::WriterViewState& state) {
  return nlohmann::ordered_json::parse(writer::write_state(state));
}

asio::awaitable<CommandResult> submit(std::reference_wrapper<shell::Shell> app, std::shared_ptr<WriterBridge> bridge,
                                      std::string instruction, bool dictated, bool guess_if_empty) {
  bridge->take_draft();
  co_await writer_overlay::restore_focus(app);
  auto writer = bridge->writer();
  auto result = co_await writer::service::handle_submit(std::move(writer), std::move(instruction), dictated,
                                                        guess_if_empty);
  report_bar_outcome(app.get(), practice_outcome(result));
  if (result && !*result) co_return std::unexpected(result->error().message());
  co_return nullptr;
}

asio::awaitable<CommandResult> cancel(std::reference_wrapper<shell::Shell> app, std::shared_ptr<WriterBridge> bridge) {
  co_await cancel_edit(app, std::move(bridge));
  co_return nullptr;
}

CommandResult draft_changed(std::shared_ptr<WriterBridge> bridge, std::string draft) {
  bridge->set_draft(std::move(draft));
  return nullptr;
}

CommandResult dictate_cancel(std::shared_ptr<WriterBridge> bridge) {
  bridge->dictation()->discard();
  return nullptr;
}

// The overlay's last state while it shows something, else the writer's own view.
CommandResult current_state(std::shared_ptr<WriterBridge> bridge) {
  writer::WriterViewState cell = writer_overlay::state_snapshot();
  if (!std::holds_alternative<writer::HiddenMode>(cell.mode) || cell.face_visible) return state_json(cell);
  return state_json(bridge->writer()->with_state([](writer::WriterState& s) { return s.view; }));
}

}  // namespace

void WriterBridge::set_draft(std::string draft) {
  std::lock_guard lock(mutex_);
  draft_ = std::move(draft);
}

std::string WriterBridge::take_draft() {
  std::lock_guard lock(mutex_);
  return std::exchange(draft_, std::string());
}

asio::awaitable<void> cancel_edit(shell::Shell& app, std::shared_ptr<WriterBridge> bridge) {
  bridge->take_draft();
  writer::service::reset(*bridge->writer());
  co_await writer_overlay::restore_focus(app);
}

void add_writer_commands(commands::CommandTable& table) {
  const commands::State<WriterBridge> bridge{"bridge"};
  table.add_task("writer_submit", submit, commands::App{}, bridge, commands::Arg<std::string>{"instruction"},
                 commands::Arg<bool>{"dictated"}, commands::Arg<bool>{"guessIfEmpty"});
  table.add_task("writer_cancel", cancel, commands::App{}, bridge);
  table.add_inline("writer_draft_changed", draft_changed, bridge, commands::Arg<std::string>{"draft"});
  table.add_inline("writer_dictate_cancel", dictate_cancel, bridge);
  table.add_inline("writer_state", current_state, bridge);
}

}  // namespace zanvel::writer_bridge
