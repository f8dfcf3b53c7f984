#include "app/writer_bridge/bridge.h"

#include "app/writer_bridge/practice.h"
#include "app/writer_overlay/overlay.h"
#include "core/log/log.h"

namespace zanvel::writer_bridge {
namespace {

namespace asio = boost::asio;
using agent::TalkGesture;

void open_edit(writer::WriterService& writer) {
  if (auto opened = writer::service::open_edit(writer); !opened) {
    log::write_line("writer: open_edit ignored: " + opened.error().message());
  }
}

asio::awaitable<void> send_edit(shell::Shell& app, std::shared_ptr<WriterBridge> bridge) {
  std::string draft = bridge->take_draft();
  co_await writer_overlay::restore_focus(app);
  auto writer = bridge->writer();
  auto result = co_await writer::service::handle_submit(std::move(writer), std::move(draft), false, true);
  if (result && !*result) log::write_line("writer: send_edit stopped: " + result->error().message());
}

}  // namespace

void start_listening(writer::WriterService& writer) {
  std::optional<writer::WriterViewState> view = writer.with_state([&](writer::WriterState& state) {
    std::optional<writer::WriterViewState> changed;
    if (!state.session) return changed;
    writer::EditSession& session = *state.session;
    session.listening = true;
    session.transcribing = false;
    session.hint = std::string(kListeningHint);
    state.view.mode = writer::service::edit_view(session);
    writer.place_face(state);
    changed = state.view;
    return changed;
  });
  if (view) writer.publish(std::move(*view));
}

asio::awaitable<void> handle_gesture(shell::Shell& app, std::shared_ptr<WriterBridge> bridge, TalkGesture gesture) {
  report_practice(app, gesture);
  switch (gesture) {
    case TalkGesture::Edit:
      open_edit(*bridge->writer());
      break;
    case TalkGesture::SendEdit:
      co_await send_edit(app, bridge);
      break;
    case TalkGesture::DictationStarted:
      start_listening(*bridge->writer());
      break;
    case TalkGesture::DictationDiscarded:
      writer::service::refresh_view(*bridge->writer());
      break;
    default:
      break;
  }
}

}  // namespace zanvel::writer_bridge
