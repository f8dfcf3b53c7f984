#include "core/writer/selftest_cases.h"

#include <iostream>

#include "core/writer/execute.h"

namespace zanvel::writer::selftest_cases {
namespace {

using nlohmann::json;

struct WriterCase {
  const char* name;
  const char* field_text;
  std::size_t start;
  std::size_t length;
  const char* instruction;  // null: none
  const char* operation;
  const char* reply;
  WriterScope scope;
  const char* expected;
};

const WriterCase kCases[] = {
    {"reply", "", 0, 0, nullptr, "replace", "Sounds good, see you at 3.", WriterScope::Reply,
     "Sounds good, see you at 3."},
    {"fix", "i can meet tomorow.", 19, 0, nullptr, "replace", "I can meet tomorrow.", WriterScope::Draft,
     "I can meet tomorrow."},
    {"selection", "Hello wrld, how are you?", 6, 4, nullptr, "replace", "world", WriterScope::Selection,
     "Hello world, how are you?"},
    {"continue", "Let's meet at", 13, 0, nullptr, "insert", " 3 pm tomorrow.", WriterScope::Draft,
     "Let's meet at 3 pm tomorrow."},
    {"ask", "Notes\n/f what is 6 times 7", 26, 0, nullptr, "replace", "42", WriterScope::Ask, "Notes\n42"},
    {"edit", "hey can u send it", 17, 0, "make it formal", "replace", "Could you please send it?", WriterScope::Edit,
     "Could you please send it?"},
};

std::string result_debug(const JobResult& result) {
  return result ? "Ok(" + outcome_debug(*result) + ")" : "Err(" + result.error().debug() + ")";
}

bool passed(const JobResult& result, const WriterCase& c, const std::string& text) {
  if (!result || !std::holds_alternative<Applied>(*result)) return false;
  return std::get<Applied>(*result).scope == c.scope && text == c.expected;
}

// The coroutine's arguments are named before the call: g++ 12 destroys a temporary argument of
// a coroutine inside co_await twice.
boost::asio::awaitable<bool> run_case(const WriterCase& c, std::shared_ptr<WriterService> service,
                                      ScriptedWriterModel& model, WriterFixture& fixture) {
  auto field = fixture.focus(c.field_text, c.start, c.length);
  if (!field) {
    std::cerr << "writer " << c.name << ": no target\n";
    co_return false;
  }
  model.set_reply([reply = json{{"operation", c.operation}, {"text", c.reply}}](const json&)
                      -> std::expected<json, WriterError> { return reply; });
  std::vector<Clarification> none;
  std::optional<std::string> input;
  if (c.instruction != nullptr) input = c.instruction;
  const JobResult result = co_await execute::run(*field, std::move(none), std::move(input), false, service);
  const std::string text = fixture.text();
  const bool ok = passed(result, c, text);
  if (!ok) {
    std::cerr << "writer " << c.name << ": out=" << result_debug(result) << " got=" << json(text).dump()
              << " notice=" << service->last_message() << '\n';
  }
  co_return ok;
}

}  // namespace

boost::asio::awaitable<std::vector<selftest_flows::FlowResult>> run(std::shared_ptr<WriterService> service,
                                                                    std::shared_ptr<ScriptedWriterModel> model,
                                                                    std::shared_ptr<WriterFixture> fixture) {
  std::vector<selftest_flows::FlowResult> results;
  for (const WriterCase& c : kCases) {
    const bool ok = co_await run_case(c, service, *model, *fixture);
    results.push_back({c.name, ok});
  }
  co_return results;
}

}  // namespace zanvel::writer::selftest_cases
