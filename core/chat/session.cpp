#include "core/chat/session.h"

#include <algorithm>

#include "core/chat/chat_error.h"
#include "core/chat/tools.h"
#include "core/files/unicode_text.h"
#include "core/log/log.h"
#include "core/util/text.h"

namespace zanvel::chat {
namespace {

bool has_content(const ChatMessage& message) {
  return !message.text.empty() || !message.images.empty() || !message.files.empty();
}

TurnRunner default_turn_runner(std::shared_ptr<provider::Provider> provider, std::shared_ptr<ChatTools> tools) {
  return [provider = std::move(provider), tools = std::move(tools)](ChatTurnInput input, TurnRecorder& recorder) {
    return turn::run_turn(std::move(input), provider, tools, recorder);
  };
}

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json session_state_to_json(const ChatSessionState& state) {
  auto messages = nlohmann::ordered_json::array();
  for (const auto& message : state.messages) messages.push_back(message_to_json(message));
  auto chats = nlohmann::ordered_json::array();
  for (const auto& row : state.chats) chats.push_back(summary_to_json(row));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["chatId"] = state.chat_id;
  out["title"] = state.title;
  out["messages"] = std::move(messages);
  out["updated"] = state.updated;
  out["pinned"] = state.pinned;
  out["archived"] = state.archived;
  out["chats"] = std::move(chats);
  out["action"] = state.action;
  out["lastError"] = optional_text(state.last_error);
  out["pendingReplyId"] = optional_text(state.pending_reply_id);
  out["replying"] = state.replying;
  out["streaming"] = state.streaming;
  out["mode"] = std::string(mode_word(state.mode));
  return out;
}

std::shared_ptr<ChatSession> ChatSession::create(ChatSessionOptions options) {
  return std::shared_ptr<ChatSession>(new ChatSession(std::move(options)));
}

ChatSession::ChatSession(ChatSessionOptions options)
    : home_(std::move(options.home)),
      settings_(std::move(options.settings)),
      provider_(std::move(options.provider)),
      memory_(std::move(options.memory)),
      tools_(std::move(options.tools)),
      run_turn_(options.run_turn ? std::move(options.run_turn) : default_turn_runner(provider_, tools_)),
      pass_models_(options.pass_models ? std::move(options.pass_models) : memory_pass_models(provider_)),
      clock_(options.clock ? std::move(options.clock) : std::function<double()>(now_seconds)),
      store_(home_ / "chats"),
      state_tx_(runtime::watch(ChatSessionState{}).first) {
  std::lock_guard lock(mutex_);
  open_fresh_chat();
  state_tx_.send(clone_chat());
}

ChatSessionState ChatSession::clone_chat() const {
  return ChatSessionState{inner_.chat_id,   inner_.title,        inner_.messages,         inner_.updated,
                          inner_.pinned,    inner_.archived,     store_.list_chats(),     inner_.action,
                          inner_.last_error, inner_.pending_reply_id, inner_.replying, inner_.streaming,
                          inner_.mode};
}

void ChatSession::publish() { state_tx_.send(clone_chat()); }

void ChatSession::cancel_running_turn() {
  if (!inner_.cancel) return;
  inner_.cancel->send(true);
  inner_.cancel.reset();
}

void ChatSession::open_fresh_chat() {
  inner_.chat_id = new_uuid();
  inner_.title.clear();
  inner_.messages.clear();
  inner_.updated = 0;
  inner_.pinned = false;
  inner_.archived = false;
  inner_.replying = false;
  inner_.streaming = false;
  inner_.action.clear();
  inner_.last_error.reset();
  inner_.pending_reply_id.reset();
}

ChatMessage* ChatSession::find_last(const std::string& id) {
  const auto found = std::find_if(inner_.messages.rbegin(), inner_.messages.rend(),
                                  [&](const ChatMessage& message) { return message.id == id; });
  return found == inner_.messages.rend() ? nullptr : &*found;
}

bool ChatSession::is_idle(double now, Rollover rollover) const {
  std::lock_guard lock(mutex_);
  return rollover == Rollover::CloseIdle && !inner_.replying && inner_.last_activity > 0 &&
         now - inner_.last_activity > kIdleRolloverSeconds;
}

boost::asio::awaitable<ChatSessionState> ChatSession::send(std::string text, Rollover rollover) {
  const auto keep_alive = shared_from_this();
  const std::string trimmed(util::trim_whitespace(text));
  if (!trimmed.empty()) {
    const double now = clock_();
    if (is_idle(now, rollover)) close_and_transcribe();
    ChatTurnInput input = begin_turn(trimmed, now);
    if (tools_) tools_->note_user_turn(input.chat_id, input.user_text);
    const std::string reply_id = input.reply_id;
    const std::string user_text = input.user_text;
    auto turn = run_turn_(std::move(input), *this);
    const TurnOutcome outcome = co_await std::move(turn);
    std::optional<ChatExchange> exchange = finish_turn(reply_id, user_text, outcome);
    if (exchange) co_await learn(std::move(*exchange));
  }
  co_return snapshot();
}

ChatTurnInput ChatSession::begin_turn(std::string_view text, double now) {
  auto [cancel_tx, cancel_rx] = cancel_flag();
  std::vector<ChatMessage> history;
  std::string reply_id;
  std::string chat_id;
  ChatMode mode = ChatMode::Thinking;
  {
    std::lock_guard lock(mutex_);
    inner_.last_activity = now;
    cancel_running_turn();
    if (inner_.title.empty()) inner_.title = std::string(files::first_chars(text, kTitleChars));
    inner_.messages.push_back(new_message(ChatRole::User, std::string(text)));
    history = inner_.messages;
    ChatMessage reply = new_message(ChatRole::Zanvel, "");
    reply.mode = inner_.mode;
    reply_id = reply.id;
    inner_.messages.push_back(std::move(reply));
    inner_.replying = true;
    inner_.streaming = false;
    inner_.action.clear();
    inner_.last_error.reset();
    inner_.pending_reply_id = reply_id;
    inner_.cancel = std::move(cancel_tx);
    chat_id = inner_.chat_id;
    mode = inner_.mode;
    publish();
  }
  std::string system = chat_persona();
  std::vector<nlohmann::json> parts = chat_context_parts(chat_id, text);
  return ChatTurnInput{std::move(system), std::move(history), std::move(parts),      mode,
                       std::move(reply_id), std::move(cancel_rx), std::string(text), std::move(chat_id)};
}

void ChatSession::record_turn(const std::string& reply_id, const TurnProgress& progress) {
  std::lock_guard lock(mutex_);
  if (inner_.pending_reply_id != reply_id) return;
  ChatMessage* reply = find_last(reply_id);
  if (!reply) return;
  switch (progress.kind) {
    case ProgressKind::Text:
      reply->text += progress.text;
      inner_.streaming = inner_.action.empty();
      break;
    case ProgressKind::Thought:
      reply->thought += progress.text;
      break;
    case ProgressKind::Action:
      if (!progress.text.empty() && (reply->actions.empty() || reply->actions.back() != progress.text)) {
        reply->actions.push_back(progress.text);
      }
      inner_.action = progress.text;
      inner_.streaming = progress.text.empty() && !reply->text.empty();
      break;
  }
  publish();
}

std::optional<ChatExchange> ChatSession::finish_turn(const std::string& reply_id, const std::string& user_text,
                                                     const TurnOutcome& outcome) {
  std::lock_guard save_lock(save_mutex_);
  std::optional<ChatExchange> exchange;
  std::optional<Chat> to_save;
  {
    std::lock_guard lock(mutex_);
    const bool own_turn = inner_.pending_reply_id == reply_id;
    if (outcome.kind == TurnOutcome::Kind::Failed) {
      log::write_line("chat: failed: " + outcome.message);
      if (own_turn) inner_.last_error = outcome.message;
    }
    mark_ended_turn(reply_id, outcome);
    const auto first = std::find_if(inner_.messages.begin(), inner_.messages.end(),
                                    [&](const ChatMessage& message) { return message.id == reply_id; });
    if (first != inner_.messages.end() && !has_content(*first)) inner_.messages.erase(first);
    const double now = clock_();
    inner_.updated = now;
    inner_.last_activity = now;
    if (own_turn) {
      inner_.replying = false;
      inner_.streaming = false;
      inner_.action.clear();
      inner_.pending_reply_id.reset();
      inner_.cancel.reset();
    }
    if (!inner_.messages.empty()) {
      to_save = Chat{inner_.chat_id, inner_.title, inner_.updated, inner_.pinned, inner_.archived, inner_.messages};
    }
    const ChatMessage* reply = find_last(reply_id);
    if (reply && has_content(*reply) && inner_.last_learned_id != reply_id) {
      exchange = ChatExchange{user_text, reply->text, reply->actions};
      inner_.last_learned_id = reply_id;
    }
    publish();
  }
  if (to_save) {
    save(*to_save);
    std::lock_guard lock(mutex_);
    publish();
  }
  return exchange;
}

void ChatSession::mark_ended_turn(const std::string& reply_id, const TurnOutcome& outcome) {
  if (outcome.kind == TurnOutcome::Kind::Done) return;
  const auto reply = std::find_if(inner_.messages.begin(), inner_.messages.end(),
                                  [&](const ChatMessage& message) { return message.id == reply_id; });
  if (reply == inner_.messages.end()) return;
  if (outcome.kind == TurnOutcome::Kind::Cancelled) {
    reply->status = MessageStatus::Stopped;
    return;
  }
  reply->status = MessageStatus::Failed;
  if (reply != inner_.messages.begin() && std::prev(reply)->role == ChatRole::User) {
    std::prev(reply)->status = MessageStatus::Failed;
  }
}

void ChatSession::save(const Chat& chat) {
  if (auto saved = store_.save_chat(chat); !saved) {
    log::write_line("chat: failed to save history: " + ChatError::storage(saved.error()).message());
  }
}

std::optional<std::string> ChatSession::close_and_transcribe() {
  std::lock_guard lock(mutex_);
  cancel_running_turn();
  std::optional<std::string> transcript;
  const bool answered = std::any_of(inner_.messages.begin(), inner_.messages.end(), [](const ChatMessage& message) {
    return message.role == ChatRole::Zanvel && !message.text.empty();
  });
  if (inner_.last_transcribed_id != inner_.chat_id && answered) {
    std::string text;
    for (const auto& message : inner_.messages) {
      if (!text.empty()) text += '\n';
      text += (message.role == ChatRole::User ? "User: " : "Zanvel: ") + message.text;
    }
    transcript = std::move(text);
    inner_.last_transcribed_id = inner_.chat_id;
    recalled_.forget(inner_.chat_id);
  }
  open_fresh_chat();
  publish();
  return transcript;
}

void ChatSession::cancel_turn() {
  std::lock_guard lock(mutex_);
  cancel_running_turn();
}

ChatSessionState ChatSession::snapshot() const { return state_tx_.borrow(); }

runtime::WatchReceiver<ChatSessionState> ChatSession::subscribe() const { return state_tx_.subscribe(); }

boost::asio::awaitable<void> ChatSession::learn(ChatExchange exchange) {
  const auto keep_alive = shared_from_this();
  co_await handoff::learn(memory_, pass_models_, std::move(exchange));
}

boost::asio::awaitable<void> ChatSession::consolidate(std::string transcript) {
  const auto keep_alive = shared_from_this();
  co_await handoff::consolidate(memory_, pass_models_, std::move(transcript));
}

std::string ChatSession::chat_persona() {
  std::optional<ChatProject> project;
  {
    std::lock_guard lock(mutex_);
    project = inner_.project;
  }
  return chat::chat_persona(*memory_, settings_.get(), project);
}

std::vector<nlohmann::json> ChatSession::chat_context_parts(std::string_view chat_id,
                                                            std::string_view latest_user_text) {
  return recalled_.context_parts(*memory_, chat_id, latest_user_text);
}

void ChatSession::set_project(std::optional<ChatProject> project) {
  std::lock_guard lock(mutex_);
  inner_.project = std::move(project);
}

void ChatSession::note_user_turn(std::string_view chat_id, std::string_view words) {
  if (tools_) tools_->note_user_turn(chat_id, words);
}

ChatStoreListing ChatSession::load_store(const std::optional<std::vector<std::string>>& names, bool with_active_chat) {
  std::string chat_id;
  bool has_messages = false;
  {
    std::lock_guard lock(mutex_);
    chat_id = inner_.chat_id;
    has_messages = !inner_.messages.empty();
  }
  return store_.load(chat_id, has_messages, names, with_active_chat);
}

}  // namespace zanvel::chat
