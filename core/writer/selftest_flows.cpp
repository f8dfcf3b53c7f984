#include "core/writer/selftest_flows.h"

#include <iostream>

#include "core/writer/execute.h"

namespace zanvel::writer::selftest_flows {
namespace {

using nlohmann::json;

// One step of a flow: false, with the reason on standard error, when it does not hold.
bool expect(bool holds, std::string_view flow, std::string_view what) {
  if (!holds) std::cerr << "writer flow " << flow << ": " << what << '\n';
  return holds;
}

bool text_is(std::string_view flow, std::string_view field, const std::string& actual, std::string_view expected) {
  return expect(actual == expected, flow, std::string(field) + " is \"" + actual + "\", not \"" + std::string(expected) + "\"");
}

template <class T>
bool outcome_is(std::string_view flow, const JobResult& result) {
  if (!result) return expect(false, flow, "the job failed: " + result.error().debug());
  return expect(std::holds_alternative<T>(*result), flow, "unexpected outcome " + outcome_debug(*result));
}

bool submitted_as(std::string_view flow, const std::optional<JobResult>& result, bool (*check)(std::string_view, const JobResult&)) {
  if (!result) return expect(false, flow, "the submit started no job");
  return check(flow, *result);
}

// The coroutine's arguments are named before the call: g++ 12 destroys a temporary argument of
// a coroutine inside co_await twice.
boost::asio::awaitable<std::optional<JobResult>> submit(std::shared_ptr<WriterService> service, std::string_view text,
                                                        bool dictated, bool guess_if_empty) {
  std::string instruction(text);
  co_return co_await service::handle_submit(std::move(service), std::move(instruction), dictated, guess_if_empty);
}

// A tap's job on `field`, with an instruction unless `text` is null.
boost::asio::awaitable<JobResult> run_job(std::shared_ptr<WriterService> service, FieldRecord field, const char* text) {
  std::vector<Clarification> none;
  std::optional<std::string> input;
  if (text != nullptr) input = text;
  co_return co_await execute::run(std::move(field), std::move(none), std::move(input), false, std::move(service));
}

std::optional<json> request_member(ScriptedWriterModel& model, const char* key) {
  auto request = model.last_request();
  if (!request || !request->is_object() || !request->contains(key)) return std::nullopt;
  return (*request)[key];
}


boost::asio::awaitable<bool> edit_panel(std::shared_ptr<WriterService> service, ScriptedWriterModel& model,
                                        WriterFixture& fixture) {
  constexpr std::string_view flow = "editPanel";
  if (!expect(fixture.focus("lunch?", 6, 0).has_value(), flow, "focus failed")) co_return false;
  if (!expect(service::open_edit(*service).has_value(), flow, "open_edit failed")) co_return false;
  model.set_reply(scripted::plain_replace());
  co_await submit(service, "say yes at 12", true, false);
  co_return expect(request_member(model, "input") == json("say yes at 12"), flow, "the model got another input") &&
      text_is(flow, "the text box", fixture.text(), "Yes, 12 works!") &&
      expect(!service->is_editing(), flow, "the session stayed open") &&
      expect(service->edit_bar_context().find("say yes at 12") != std::string::npos, flow,
             "the edit bar context lacks the instruction");
}

boost::asio::awaitable<bool> guess_panel(std::shared_ptr<WriterService> service, ScriptedWriterModel& model,
                                         WriterFixture& fixture) {
  constexpr std::string_view flow = "guessPanel";
  if (!expect(fixture.focus("", 0, 0).has_value(), flow, "focus failed")) co_return false;
  if (!expect(service::open_edit(*service).has_value(), flow, "open_edit failed")) co_return false;
  model.set_reply(scripted::short_replace());
  service::refresh_view(*service);
  const auto result = co_await submit(service, "", false, true);
  if (!submitted_as(flow, result, &outcome_is<Applied>)) co_return false;
  co_return expect(std::get<Applied>(**result).scope == WriterScope::Reply, flow, "the scope is not reply") &&
      text_is(flow, "the text box", fixture.text(), "On my way!") &&
      expect(!service->is_editing(), flow, "the session stayed open");
}

boost::asio::awaitable<bool> clarify_tap(std::shared_ptr<WriterService> service, ScriptedWriterModel& model,
                                         WriterFixture& fixture) {
  constexpr std::string_view flow = "clarifyTap";
  auto field = fixture.focus("", 0, 0);
  if (!expect(field.has_value(), flow, "focus failed")) co_return false;
  model.set_reply(scripted::one_question());
  const JobResult asked = co_await run_job(service, *field, nullptr);
  if (!outcome_is<Clarifying>(flow, asked)) co_return false;
  if (!expect(service->pending_question() == "11:00 or 2:30?", flow, "another question is pending")) co_return false;
  co_await submit(service, "2:30 works", false, false);
  const json expected = json::array({json{{"question", "11:00 or 2:30?"}, {"answer", "2:30 works"}}});
  co_return expect(request_member(model, "clarifications") == expected, flow, "the answer did not reach the model") &&
      text_is(flow, "the text box", fixture.text(), "2:30 works for me!") &&
      expect(!service->is_editing(), flow, "the session stayed open");
}

boost::asio::awaitable<bool> clarify_edit(std::shared_ptr<WriterService> service, ScriptedWriterModel& model,
                                          WriterFixture& fixture) {
  constexpr std::string_view flow = "clarifyEdit";
  if (!expect(fixture.focus("hey", 3, 0).has_value(), flow, "focus failed")) co_return false;
  if (!expect(service::open_edit(*service).has_value(), flow, "open_edit failed")) co_return false;
  model.set_reply(scripted::two_questions("Nelo"));
  const auto first = co_await submit(service, "reply to vorn", false, false);
  if (!submitted_as(flow, first, &outcome_is<Clarifying>)) co_return false;
  const auto second = co_await submit(service, "casual", false, false);
  if (!submitted_as(flow, second, &outcome_is<Clarifying>)) co_return false;
  const auto third = co_await submit(service, "yes", true, false);
  if (!submitted_as(flow, third, &outcome_is<Applied>)) co_return false;
  co_return text_is(flow, "the text box", fixture.text(), "Hey! 2:30 works, let's loop in Nelo.") &&
      expect(!service->is_editing(), flow, "the session stayed open");
}

boost::asio::awaitable<bool> clarify_cancel(std::shared_ptr<WriterService> service, ScriptedWriterModel& model,
                                            WriterFixture& fixture) {
  constexpr std::string_view flow = "clarifyCancel";
  auto field = fixture.focus("keep me", 7, 0);
  if (!expect(field.has_value(), flow, "focus failed")) co_return false;
  model.set_reply(scripted::always_asks());
  co_await run_job(service, *field, "rewrite");
  if (!expect(service->is_editing(), flow, "no session after the question")) co_return false;
  if (!expect(service->pending_question() == "Shorter or warmer?", flow, "another question is pending")) co_return false;
  service::reset(*service);
  co_return expect(!service->is_editing(), flow, "the session stayed open") &&
      expect(!service->pending_question().has_value(), flow, "the question stayed pending") &&
      text_is(flow, "the text box", fixture.text(), "keep me");
}

// The reply comes after the focus moved on: nothing is typed anywhere and the text is offered on
// the clipboard.
boost::asio::awaitable<bool> moved(std::shared_ptr<WriterService> service, ScriptedWriterModel& model,
                                   std::shared_ptr<WriterFixture> fixture) {
  constexpr std::string_view flow = "moved";
  auto field = fixture->focus("Keep this draft", 15, 0);
  if (!expect(field.has_value(), flow, "focus failed")) co_return false;
  model.set_reply(scripted::replace_after_hook([fixture] { fixture->move_focus(); }));
  const JobResult result = co_await run_job(service, *field, nullptr);
  co_return expect(result == JobResult(std::unexpected(WriterError::delivery(std::string(kClipboardInsteadText)))),
                   flow, "the job did not hold the text back") &&
      text_is(flow, "the text box", fixture->text(), "Keep this draft") &&
      text_is(flow, "the line field", fixture->line_text(), "") &&
      expect(fixture->clipboard_text() == "Replaced while away", flow, "the text is not on the clipboard");
}

}  // namespace

bool check_secure(WriterService& service, WriterFixture& fixture) {
  constexpr std::string_view flow = "secure";
  fixture.make_secure("kx7vmql");
  return expect(!service::open_edit(service).has_value(), flow, "open_edit opened a password box") &&
         expect(!service.is_busy(), flow, "the writer is busy") &&
         expect(!service.is_editing(), flow, "a session is open") &&
         text_is(flow, "the password box", fixture.secure_text(), "kx7vmql") &&
         expect(service.last_message().find("password") != std::string::npos, flow, "no message about passwords");
}

bool check_tools(WriterService& service, WriterFixture& fixture) {
  constexpr std::string_view flow = "tools";
  if (!expect(fixture.focus("Hi team, lunch at noon", 3, 4).has_value(), flow, "focus failed")) return false;
  const json read = service.read_field_tool();
  service.write_text_tool("folks", false);
  const bool over_selection = fixture.text() == "Hi folks, lunch at noon";
  const json written = service.write_text_tool("Lunch moved to 1.", true);
  return expect(read.value("selected", json()) == json("team"), flow, "read_field did not report the selection") &&
         expect(over_selection, flow, "write_text did not write over the selection") &&
         text_is(flow, "the text box", fixture.text(), "Lunch moved to 1.") &&
         expect(!written.contains("error"), flow, "write_text with replace-all failed: " + written.dump());
}

boost::asio::awaitable<std::vector<FlowResult>> run(std::shared_ptr<WriterService> service,
                                                    std::shared_ptr<ScriptedWriterModel> model,
                                                    std::shared_ptr<WriterFixture> fixture) {
  // Each flag is named before it is stored: g++ 12 mishandles a temporary that holds a co_await.
  std::vector<FlowResult> results;
  const bool edit = co_await edit_panel(service, *model, *fixture);
  results.push_back({"editPanel", edit});
  const bool guess = co_await guess_panel(service, *model, *fixture);
  results.push_back({"guessPanel", guess});
  const bool tap = co_await clarify_tap(service, *model, *fixture);
  results.push_back({"clarifyTap", tap});
  const bool rounds = co_await clarify_edit(service, *model, *fixture);
  results.push_back({"clarifyEdit", rounds});
  const bool cancel = co_await clarify_cancel(service, *model, *fixture);
  results.push_back({"clarifyCancel", cancel});
  results.push_back({"secure", check_secure(*service, *fixture)});
  const bool moved_on = co_await moved(service, *model, fixture);
  results.push_back({"moved", moved_on});
  results.push_back({"tools", check_tools(*service, *fixture)});
  co_return results;
}

}  // namespace zanvel::writer::selftest_flows
