#include "core/chat/turn.h"

#include <optional>
#include <variant>

#include "core/chat/request.h"
#include "core/chat/tools.h"
#include "core/chat/turn_stream.h"
#include "core/log/log.h"
#include "core/provider/model_reply.h"
#include "core/provider/provider_store.h"
#include "core/runtime/select.h"

namespace zanvel::chat {

using Json = nlohmann::json;

std::string_view model_for(ChatMode mode) {
  return mode == ChatMode::Thinking ? kThinkingModel : kFastModel;
}

namespace turn {
namespace {


// Finishes once the flag reads true or its sender is gone.
boost::asio::awaitable<void> cancel_requested(CancelReceiver& cancel) {
  for (;;) {
    if (cancel.borrow()) co_return;
    const auto changed = co_await cancel.changed();
    if (!changed) co_return;
  }
}

bool is_thought(const Json& part) {
  const auto found = part.find("thought");
  return found != part.end() && found->is_boolean() && found->get<bool>();
}

const Json* reply_parts(const Json& chunk) {
  static const Json::json_pointer pointer("/candidates/0/content/parts");
  if (!chunk.contains(pointer)) return nullptr;
  const Json& parts = chunk.at(pointer);
  return parts.is_array() ? &parts : nullptr;
}

// The state of one running turn.
class TurnRun {
 public:
  TurnRun(ChatTurnInput input, std::shared_ptr<provider::Provider> provider,
          std::shared_ptr<ChatTools> tools, TurnRecorder& recorder)
      : input_(std::move(input)),
        provider_(std::move(provider)),
        tools_(std::move(tools)),
        recorder_(recorder),
        model_(model_for(input_.mode)) {}

  boost::asio::awaitable<TurnOutcome> run() {
    start_contents();
    declarations_ = tools_->declarations();
    for (int requests = 1;; ++requests) {
      if (input_.cancel.borrow()) co_return TurnOutcome::cancelled();
      std::vector<Json> received;
      if (auto ended = co_await stream_request(received)) co_return std::move(*ended);
      const std::vector<Json> calls = take_model_content(received);
      if (calls.empty()) break;
      if (auto ended = co_await run_calls(calls)) co_return std::move(*ended);
      if (requests >= kMaxModelCalls) break;
    }
    co_return answer_shown_ ? TurnOutcome::done() : TurnOutcome::failed(std::string(kNoAnswer));
  }

 private:
  void start_contents() {
    for (const auto& message : input_.history) {
      if (auto content = request::message_content(message)) contents_.push_back(std::move(*content));
    }
    if (contents_.empty()) return;
    Json& last = contents_.back();
    const auto role = last.find("role");
    const auto parts = last.find("parts");
    if (role == last.end() || *role != "user" || parts == last.end() || !parts->is_array()) return;
    for (const auto& part : input_.parts) parts->push_back(part);
  }

  void record(ProgressKind kind, std::string text) {
    recorder_.record_turn(input_.reply_id, TurnProgress{kind, std::move(text)});
  }

  // Streams one request into `received`; an outcome when the turn ends here.
  boost::asio::awaitable<std::optional<TurnOutcome>> stream_request(std::vector<Json>& received) {
    const Json body = request::build_body(
        input_.system, contents_, declarations_,
        input_.mode == ChatMode::Thinking ? request::Thinking::High : request::Thinking::Low);
    TurnTiming timing;
    auto stream = generate_with_settings(*provider_, model_, body, kTurnLimit, std::nullopt);
    for (;;) {
      auto step = co_await runtime::select(cancel_requested(input_.cancel),
                                           provider::http::next_event(stream));
      if (step.index() == 0 || input_.cancel.borrow()) co_return TurnOutcome::cancelled();
      std::optional<provider::StreamEvent>& event = std::get<1>(step);
      if (!event) break;
      if (event->is_failure()) co_return TurnOutcome::failed(event->error().message());
      timing.event();
      if (auto failure = provider::model::error_message(event->chunk(), model_)) {
        co_return TurnOutcome::failed(failure->message());
      }
      take_parts(event->chunk(), received);
    }
    const std::string asked = provider::resolve_model(model_, provider_->resolved_settings());
    log::write_line(timing.line(asked));
    if (received.empty()) co_return TurnOutcome::failed(std::string(kNoAnswer));
    co_return std::nullopt;
  }

  void take_parts(const Json& chunk, std::vector<Json>& received) {
    const Json* parts = reply_parts(chunk);
    if (parts == nullptr) return;
    for (const Json& part : *parts) {
      if (part.is_object()) {
        const auto text = part.find("text");
        if (text != part.end() && text->is_string() && !text->get_ref<const std::string&>().empty()) {
          if (is_thought(part)) {
            record(ProgressKind::Thought, text->get<std::string>());
          } else {
            answer_shown_ = true;
            record(ProgressKind::Action, {});
            record(ProgressKind::Text, text->get<std::string>());
          }
        }
      }
      received.push_back(part);
    }
  }

  // Appends the model content and returns the function calls it holds, in order.
  std::vector<Json> take_model_content(const std::vector<Json>& received) {
    Json parts = Json::array();
    std::vector<Json> calls;
    for (const Json& part : received) {
      if (part.is_object()) {
        if (const auto call = part.find("functionCall"); call != part.end()) calls.push_back(*call);
        if (is_thought(part)) continue;
      }
      parts.push_back(part);
    }
    contents_.push_back(Json{{"parts", std::move(parts)}, {"role", "model"}});
    return calls;
  }

  boost::asio::awaitable<std::optional<TurnOutcome>> run_calls(const std::vector<Json>& calls) {
    Json parts = Json::array();
    std::vector<Json> images;
    for (const Json& call : calls) {
      if (input_.cancel.borrow()) co_return TurnOutcome::cancelled();
      std::string name;
      Json args = Json::object();
      if (call.is_object()) {
        const auto found_name = call.find("name");
        if (found_name != call.end() && found_name->is_string()) name = found_name->get<std::string>();
        const auto found_args = call.find("args");
        if (found_args != call.end() && found_args->is_object()) args = *found_args;
      }
      record(ProgressKind::Action, tools_->label(name, args));
      auto step = co_await runtime::select(cancel_requested(input_.cancel),
                                           tools_->run(name, std::move(args), input_.chat_id));
      if (step.index() == 0 || input_.cancel.borrow()) co_return TurnOutcome::cancelled();
      Json result = std::move(std::get<1>(step));
      take_image(result, images);
      Json response{{"name", name}, {"response", std::move(result)}};
      if (call.is_object() && call.contains("id")) response["id"] = call.at("id");
      parts.push_back(Json{{"functionResponse", std::move(response)}});
    }
    for (auto& image : images) parts.push_back(std::move(image));
    contents_.push_back(Json{{"parts", std::move(parts)}, {"role", "user"}});
    record(ProgressKind::Action, {});
    if (answer_shown_) record(ProgressKind::Text, "\n\n");
    co_return std::nullopt;
  }

  static void take_image(Json& result, std::vector<Json>& images) {
    if (!result.is_object()) return;
    const auto found = result.find("image");
    if (found == result.end()) return;
    if (found->is_string()) {
      images.push_back(
          Json{{"inlineData", Json{{"data", found->get<std::string>()}, {"mimeType", "image/jpeg"}}}});
    }
    result.erase(found);
  }

  ChatTurnInput input_;
  std::shared_ptr<provider::Provider> provider_;
  std::shared_ptr<ChatTools> tools_;
  TurnRecorder& recorder_;
  std::string model_;
  std::vector<Json> contents_;
  std::vector<Json> declarations_;
  bool answer_shown_ = false;
};

}  // namespace

boost::asio::awaitable<TurnOutcome> run_turn(ChatTurnInput input,
                                             std::shared_ptr<provider::Provider> provider,
                                             std::shared_ptr<ChatTools> tools,
                                             TurnRecorder& recorder) {
  TurnRun turn(std::move(input), std::move(provider), std::move(tools), recorder);
  co_return co_await turn.run();
}

}  // namespace turn
}  // namespace zanvel::chat
