#include "core/provider/chatgpt/backend.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/json/reader.h"
#include "core/provider/openai_test_server.h"
#include "core/provider/vek_signin/auth.h"
#include "core/provider/vek_signin/lock.h"
#include "core/provider/selftest/vek.h"
#include "core/util/test_scratch.h"
#include "testing/case_printer.h"

namespace zanvel::provider::backend_vek_chatgpt {
namespace {

using zanvel::test_cases::PrintTo;

using namespace std::chrono_literals;
using nlohmann::json;
using provider::selftest_vek::fake_access_token;

constexpr const char* kResponsesPath = "/backend-api/codex/responses";
constexpr const char* kTokenPath = "/oauth/token";

const json kHello = json::parse(R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]}]})");

long long seconds_from_now(std::chrono::seconds ahead) {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch() + ahead)
      .count();
}

// A recorded Responses stream: text with multi-byte characters, a CRLF line, an event line, a
// function call and the usage on completion.
constexpr const char* kRecorded =
    "event: response.created\n"
    "data: {\"type\":\"response.created\",\"response\":{\"id\":\"resp_1\"}}\n\n"
    "event: response.output_text.delta\n"
    "data: {\"type\":\"response.output_text.delta\",\"delta\":\"Grüß \"}\n\n"
    "data: {\"type\":\"response.output_text.delta\",\"delta\":\"dich 😀\"}\r\n\r\n"
    "data: {\"type\":\"response.output_item.done\",\"item\":{\"type\":\"function_call\",\"call_id\":\"call_9\","
    "\"name\":\"weather\",\"arguments\":\"{\\\"city\\\":\\\"Oslo\\\"}\"}}\n\n"
    "data: {\"type\":\"response.completed\",\"response\":{\"usage\":{\"input_tokens\":4,\"output_tokens\":2,"
    "\"total_tokens\":6}}}\n\n";

const json kRecordedChunks = json::parse(R"([
    {"candidates":[{"content":{"role":"model","parts":[{"text":"Grüß "}]}}]},
    {"candidates":[{"content":{"role":"model","parts":[{"text":"dich 😀"}]}}]},
    {"candidates":[{"content":{"role":"model","parts":[{"functionCall":{"id":"call_9","name":"weather",
      "args":{"city":"Oslo"}}}]}}]},
    {"usageMetadata":{"promptTokenCount":4,"candidatesTokenCount":2,"totalTokenCount":6}}])");

class ChatGptBackendTest : public ::testing::Test {
 protected:
  std::filesystem::path auth_file() const { return profile_ / ".vek" / "agent" / "auth.json"; }

  void write_sign_in(const std::string& access, double expires_ms, const std::string& refresh = "refresh-1") {
    std::filesystem::create_directories(auth_file().parent_path());
    const json file = {{"other", {{"opaque", "unchanged"}}},
                       {"chatgpt-subscription",
                        {{"type", "oauth"},
                         {"access", access},
                         {"refresh", refresh},
                         {"accountId", "acct-7"},
                         {"expires", expires_ms},
                         {"extra", true}}}};
    std::ofstream(auth_file()) << file.dump();
  }
  // A sign-in whose token is good for an hour and whose stored expiry lies `ahead` from now.
  void write_sign_in_due_in(std::chrono::seconds ahead) {
    write_sign_in(fake_access_token(seconds_from_now(3600s)), static_cast<double>(seconds_from_now(ahead)) * 1000.0);
  }

  json auth_record() const {
    auto parsed = zanvel::json::parse_sorted(util::testing::file_text(auth_file()));
    return parsed ? parsed->at("chatgpt-subscription") : json();
  }

  std::vector<StreamEvent> stream(std::vector<testing::ScriptedReply> replies, std::string model = "gemini-4-hydrogen") {
    mock_.script(std::move(replies));
    ResolvedSettings settings;
    settings.backend = ProviderBackend::VekChatGPT;
    StreamInputs inputs{mock_.client(), settings, profile_.path(), std::move(model), kHello, 10s,
                        Endpoints{mock_.base() + kResponsesPath, mock_.base() + kTokenPath}};
    return testing::collect_stream(mock_.runtime(), [&](http::EventSender sender) {
      return run_stream(std::move(inputs), std::move(sender));
    });
  }

  util::testing::ScratchDir profile_;
  testing::MockService mock_;
};

TEST_F(ChatGptBackendTest, UnexpiredSignInSendsTheRequestAsIs) {
  const std::string token = fake_access_token(seconds_from_now(3600s));
  write_sign_in(token, static_cast<double>(seconds_from_now(3600s)) * 1000.0);
  auto [chunks, failure] = testing::chunks_and_failure(stream({{200, kRecorded}}));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(chunks, kRecordedChunks);

  const auto requests = mock_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, kResponsesPath);
  std::vector<std::pair<std::string, std::string>> ours;
  for (const auto& [name, value] : requests[0].headers) {
    for (const char* wanted :
         {"Authorization", "chatgpt-account-id", "OpenAI-Beta", "originator", "Content-Type", "Accept"}) {
      if (name == wanted) ours.emplace_back(name, value);
    }
  }
  EXPECT_EQ(ours, (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer " + token},
                                                                    {"chatgpt-account-id", "acct-7"},
                                                                    {"OpenAI-Beta", "responses=experimental"},
                                                                    {"originator", "codex_cli_rs"},
                                                                    {"Content-Type", "application/json"},
                                                                    {"Accept", "text/event-stream"}}));
  const json body = json::parse(requests[0].body);
  EXPECT_EQ(body["model"], "gpt-6-luna");
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["input"][0]["content"][0]["text"], "Hi");
  EXPECT_FALSE(std::filesystem::exists(vek_lock::lock_path_for(auth_file())));
}

TEST_F(ChatGptBackendTest, FastModelIdAsksForTheFastModel) {
  write_sign_in_due_in(3600s);
  stream({{200, kRecorded}}, "gemini-3.5-flash-lite");
  EXPECT_EQ(json::parse(mock_.requests().at(0).body)["model"], "gpt-6-luna-fast");
}

TEST_F(ChatGptBackendTest, StreamSplitAtAnyByte) {
  write_sign_in_due_in(3600s);
  for (std::size_t piece : {1, 2, 3, 5, 7, 13, 64}) {
    auto [chunks, failure] = testing::chunks_and_failure(stream({{200, kRecorded, piece}}));
    EXPECT_EQ(failure, "") << piece;
    EXPECT_EQ(chunks, kRecordedChunks) << piece;
  }
}

struct EndingCase {
  const char* name;
  std::string body;
  unsigned status;
  std::size_t chunks;
  const char* failure;
  std::optional<std::uint16_t> failure_status;
};

class ChatGptEndingTest : public ChatGptBackendTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(ChatGptEndingTest, EndsWithOneFailureAtMost) {
  write_sign_in_due_in(3600s);
  const auto events = stream({{GetParam().status, GetParam().body, 3}});
  auto [chunks, failure] = testing::chunks_and_failure(events);
  EXPECT_EQ(chunks.size(), GetParam().chunks);
  EXPECT_EQ(failure, GetParam().failure);
  if (!events.empty() && events.back().is_failure()) {
    EXPECT_EQ(events.back().error().status(), GetParam().failure_status);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatGptEndingTest,
    ::testing::Values(
        EndingCase{"EndsBeforeCompletion",
                   "data: {\"type\":\"response.output_text.delta\",\"delta\":\"half\"}\n\n", 200, 1,
                   "ChatGPT stream ended before completion.", std::nullopt},
        EndingCase{"FailedStopsTheStream",
                   "data: {\"type\":\"response.output_text.delta\",\"delta\":\"a\"}\n\n"
                   "data: {\"type\":\"response.failed\",\"response\":{\"error\":{\"message\":\"Busy\",\"status\":503}}}\n\n"
                   "data: {\"type\":\"response.output_text.delta\",\"delta\":\"b\"}\n\n"
                   "data: {\"type\":\"response.completed\",\"response\":{}}\n\n",
                   200, 1, "Busy", 503},
        EndingCase{"RefusedWithServiceMessage", R"({"error":{"message":"Rate limited"}})", 429, 0, "Rate limited", 429},
        EndingCase{"RefusedWithoutMessage", "<html>", 500, 0, "ChatGPT (from vek) request failed (500)", 500},
        EndingCase{"CompletedWithoutUsage", "data: {\"type\":\"response.completed\",\"response\":{}}\n\n", 200, 0,
                   "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatGptBackendTest, NoUsableSignInSendsNothing) {
  for (const char* file : {"", "{}", R"({"chatgpt-subscription":{"type":"oauth","access":"a"}})", "not json"}) {
    std::filesystem::remove_all(profile_ / ".vek");
    if (*file != '\0') {
      std::filesystem::create_directories(auth_file().parent_path());
      std::ofstream(auth_file()) << file;
    }
    auto [chunks, failure] = testing::chunks_and_failure(stream({{200, kRecorded}}));
    EXPECT_EQ(failure, "Sign in to ChatGPT in vek first.") << file;
  }
  EXPECT_TRUE(mock_.requests().empty());
}

struct RenewalCase {
  const char* name;
  unsigned status;
  const char* token_reply;
  const char* failure;  // "" when the renewal succeeds
  std::optional<std::uint16_t> failure_status;
  const char* refresh_after;
};

class ChatGptRenewalTest : public ChatGptBackendTest, public ::testing::WithParamInterface<RenewalCase> {};

TEST_P(ChatGptRenewalTest, RenewsUnderTheLock) {
  write_sign_in_due_in(30s);
  const json before = auth_record();
  const auto events = stream({{GetParam().status, GetParam().token_reply, 0, "application/json"}, {200, kRecorded}});
  auto [chunks, failure] = testing::chunks_and_failure(events);
  const auto requests = mock_.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].path, kTokenPath);
  EXPECT_EQ(json::parse(requests[0].body),
            (json{{"grant_type", "refresh_token"}, {"refresh_token", "refresh-1"}, {"client_id", std::string(kClientId)}}));
  EXPECT_EQ(failure, GetParam().failure);
  const json after = auth_record();
  EXPECT_EQ(after["refresh"], GetParam().refresh_after);
  EXPECT_EQ(after["extra"], true);
  if (*GetParam().failure == '\0') {
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers.get("Authorization"), "Bearer renewed-access");
    EXPECT_EQ(after["access"], "renewed-access");
    EXPECT_GT(after["expires"].get<double>(), before["expires"].get<double>());
    EXPECT_EQ(chunks, kRecordedChunks);
  } else {
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(after, before);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].error().status(), GetParam().failure_status);
  }
  EXPECT_FALSE(std::filesystem::exists(vek_lock::lock_path_for(auth_file())));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatGptRenewalTest,
    ::testing::Values(
        RenewalCase{"NewRefreshToken", 200,
                    R"({"access_token":"renewed-access","expires_in":3600,"refresh_token":"refresh-2"})", "",
                    std::nullopt, "refresh-2"},
        RenewalCase{"NoRefreshTokenKeepsTheOld", 200, R"({"access_token":"renewed-access","expires_in":3600})", "",
                    std::nullopt, "refresh-1"},
        RenewalCase{"EmptyRefreshTokenKeepsTheOld", 200,
                    R"({"access_token":"renewed-access","expires_in":3600,"refresh_token":""})", "", std::nullopt,
                    "refresh-1"},
        RenewalCase{"ZeroLifetime", 200, R"({"access_token":"renewed-access","expires_in":0})",
                    "Could not renew ChatGPT sign-in. Check your sign-in in vek.", 200, "refresh-1"},
        RenewalCase{"NoAccessToken", 200, R"({"expires_in":3600})",
                    "Could not renew ChatGPT sign-in. Check your sign-in in vek.", 200, "refresh-1"},
        RenewalCase{"Refused", 401, R"({"error":"invalid_grant","access_token":"renewed-access","expires_in":9})",
                    "Could not renew ChatGPT sign-in. Check your sign-in in vek.", 401, "refresh-1"},
        RenewalCase{"NotJson", 200, "<html>", "Could not renew ChatGPT sign-in. Check your sign-in in vek.",
                    200, "refresh-1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatGptBackendTest, StoredExpiryDecidesBeforeTheTokenClaim) {
  const std::string renewal = R"({"access_token":"renewed-access","expires_in":3600})";
  for (auto [ahead, renewed] : {std::pair{59s, true}, std::pair{60s, true}, std::pair{90s, false}}) {
    write_sign_in_due_in(ahead);
    const std::size_t first = mock_.requests().size();
    stream({{200, renewal, 0, "application/json"}, {200, kRecorded}});
    EXPECT_EQ(mock_.requests().at(first).path, renewed ? kTokenPath : kResponsesPath) << ahead.count();
  }
}

TEST_F(ChatGptBackendTest, StaleLockOfACrashedProcessIsTakenOver) {
  write_sign_in_due_in(30s);
  const auto lock = vek_lock::lock_path_for(auth_file());
  std::filesystem::create_directories(lock);
  testing::set_age(lock, 30s);
  auto [chunks, failure] = testing::chunks_and_failure(stream(
      {{200, R"({"access_token":"renewed-access","expires_in":3600})", 0, "application/json"}, {200, kRecorded}}));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(auth_record()["access"], "renewed-access");
  EXPECT_FALSE(std::filesystem::exists(lock));
}

}  // namespace
}  // namespace zanvel::provider::backend_vek_chatgpt
