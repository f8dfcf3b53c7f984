#include "core/plugins/host_dispatch.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/log/log.h"

namespace zanvel::plugins {
namespace {

// Records every service call; answers are fixed.
class RecordingServices final : public HostServices {
 public:
  std::vector<std::string> calls;
  double width = -1, quality = -1;

  HostResult<std::string> capture_screen(double max_width, double q) override {
    calls.push_back("capture");
    width = max_width;
    quality = q;
    return std::string("\xFF\xD8\xFF\xD9", 4);
  }
  HostResult<void> voice_status(const std::string& text) override {
    calls.push_back("voice_status " + text);
    return {};
  }
  HostResult<void> provider_voice_status(const std::string& lease, const std::string& text) override {
    calls.push_back("provider_voice_status " + lease + " " + text);
    return {};
  }
  HostResult<void> say(const std::string& text) override {
    calls.push_back("say " + text);
    return std::unexpected("muted");
  }
  HostResult<Json> claim_local_endpoint(const std::string& owner, const Json&) override {
    calls.push_back("claim " + owner);
    return Json::object();
  }
  HostResult<Json> run_task_op(const std::string& op, const Json&) override {
    calls.push_back("tasks " + op);
    return Json{{"tasks", Json::array()}};
  }
  HostResult<Json> hand_off(const HandoffRequest& request) override {
    calls.push_back("hand_off " + request.runner + " " + request.goal + "|" + request.agent);
    return Json{{"started", true}};
  }
  HostResult<ProviderInfo> provider_info() override { return ProviderInfo{true, false, true}; }
  HostResult<GatewayLease> gateway_lease() override { return GatewayLease{"https://g.example/", "tok"}; }
};

struct Probe {
  std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
  std::shared_ptr<CallState> call_state = std::make_shared<CallState>();
  std::uint64_t handle = 0;

  explicit Probe(std::set<std::string> uses, std::string id = "web-notes") {
    handle = host::register_context(std::make_shared<const HostContext>(
        HostContext{std::move(id), "lease-1", std::move(uses), services, call_state}));
  }
  ~Probe() { host::unregister_context(handle); }

  Json ask(const char* request) const {
    char* reply = zanvel_host_call(handle, request);
    EXPECT_NE(reply, nullptr);
    Json answer = Json::parse(reply);
    zanvel_host_free(reply);
    return answer;
  }
  std::string error(const char* request) const { return ask(request).value("error", std::string("<none>")); }
};

TEST(HostCall, EarlierChecksWinInTheirOrder) {
  Probe probe({"voice"});
  char* reply = zanvel_host_call(probe.handle, nullptr);
  EXPECT_STREQ(reply, R"({"error":"Null host request pointer."})");
  zanvel_host_free(reply);
  zanvel_host_free(nullptr);
  EXPECT_EQ(probe.error("{"), "Invalid host request JSON.");
  char* unknown = zanvel_host_call(0, R"({"op":"capture"})");
  EXPECT_STREQ(unknown, R"({"error":"Inactive or unloaded extension."})");
  zanvel_host_free(unknown);
  EXPECT_EQ(probe.error(R"({"op":"nothing"})"), "Zanvel has no op called nothing.");
  EXPECT_EQ(probe.error(R"([1])"), "Zanvel has no op called .");
  EXPECT_EQ(probe.error(R"({"text":"x"})"), "Zanvel has no op called .");
  EXPECT_EQ(probe.error(R"({"op":"capture"})"), "Extension 'web-notes' lacks permission 'screen' for host op 'capture'.");
  EXPECT_TRUE(probe.services->calls.empty());
}

TEST(HostCall, UnregisteredHandleAnswersInactive) {
  auto probe = std::make_unique<Probe>(std::set<std::string>{"voice"});
  const std::uint64_t handle = probe->handle;
  probe.reset();
  char* reply = zanvel_host_call(handle, R"({"op":"say","text":"x"})");
  EXPECT_STREQ(reply, R"({"error":"Inactive or unloaded extension."})");
  zanvel_host_free(reply);
}

TEST(HostCall, PermissionOfEachOp) {
  struct Case {
    const char* request;
    const char* permission;
  } cases[] = {
      {R"({"op":"settle"})", "screen"},       {R"({"op":"act"})", "input"},
      {R"({"op":"provider"})", "model"},      {R"({"op":"generate"})", "model"},
      {R"({"op":"cancel"})", "model"},        {R"({"op":"say"})", "voice"},
      {R"({"op":"status"})", "voice"},        {R"({"op":"status","lease":"x"})", "provider"},
      {R"({"op":"model","lease":"x"})", "provider"}, {R"({"op":"read"})", "tasks"},
      {R"({"op":"reply"})", "tasks"},         {R"({"op":"answer"})", "tasks"},
      {R"({"op":"handoff"})", "tasks"},       {R"({"op":"account"})", "account"},
  };
  Probe probe({"other"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::string error = probe.error(c.request);
    EXPECT_NE(error.find(std::string("permission '") + c.permission + "'"), std::string::npos) << error;
  }
  EXPECT_TRUE(probe.services->calls.empty());
}

TEST(HostCall, LogNeedsSomeUseAndWritesTheLine) {
  Probe none({}, "echo");
  EXPECT_EQ(none.error(R"({"op":"log","text":"ready"})"), "Extension 'echo' has no host permissions for op 'log'.");
  Probe some({"whatever"}, "echo");
  EXPECT_EQ(some.ask(R"({"op":"log","text":"ready"})"), Json::object());
}

TEST(HostCall, CaptureNumbersAndBase64Reply) {
  Probe probe({"screen"});
  EXPECT_EQ(probe.ask(R"({"op":"capture","maxWidth":"800"})"), Json({{"jpeg", "/9j/2Q=="}}));
  EXPECT_DOUBLE_EQ(probe.services->width, 1440);
  EXPECT_DOUBLE_EQ(probe.services->quality, 0.7);
  probe.ask(R"({"op":"capture","maxWidth":800,"quality":1})");
  EXPECT_DOUBLE_EQ(probe.services->width, 800);
  EXPECT_DOUBLE_EQ(probe.services->quality, 1);
  probe.ask(R"({"op":"capture","maxWidth":10,"quality":2})");
  EXPECT_DOUBLE_EQ(probe.services->width, 64);
  EXPECT_DOUBLE_EQ(probe.services->quality, 1);
  probe.ask(R"({"op":"capture","maxWidth":1e9,"quality":-3})");
  EXPECT_DOUBLE_EQ(probe.services->width, 7680);
  EXPECT_DOUBLE_EQ(probe.services->quality, 0.05);
}

TEST(HostCall, LeaseGuardsProviderOps) {
  Probe probe({"provider", "voice"});
  EXPECT_EQ(probe.error(R"({"op":"status","lease":"old","text":"t"})"), "Inactive provider extension.");
  EXPECT_EQ(probe.error(R"({"op":"model"})"), "Inactive provider extension.");
  EXPECT_EQ(probe.error(R"({"op":"model","lease":7})"), "Inactive provider extension.");
  EXPECT_TRUE(probe.services->calls.empty());
  EXPECT_EQ(probe.ask(R"({"op":"status","lease":"lease-1","text":"t"})"), Json::object());
  EXPECT_EQ(probe.ask(R"({"op":"status","text":"plain"})"), Json::object());
  EXPECT_EQ(probe.ask(R"({"op":"model","lease":"lease-1","url":"u"})"), Json::object());
  EXPECT_EQ(probe.services->calls,
            (std::vector<std::string>{"provider_voice_status lease-1 t", "voice_status plain", "claim web-notes"}));
}

TEST(HostCall, HandoffNamesItsOwnRunner) {
  Probe probe({"tasks"}, "cloud-handoff");
  for (const char* request : {R"({"op":"handoff"})", R"({"op":"handoff","runner":""})",
                              R"({"op":"handoff","runner":"other"})", R"({"op":"handoff","runner":3})"}) {
    EXPECT_EQ(probe.error(request), "Name this extension's own id in runner.") << request;
  }
  EXPECT_EQ(probe.ask(R"({"op":"handoff","runner":"cloud-handoff","goal":"g","agent":5})"), Json({{"started", true}}));
  EXPECT_EQ(probe.ask(R"({"op":"reply"})"), Json({{"tasks", Json::array()}}));
  EXPECT_EQ(probe.services->calls, (std::vector<std::string>{"hand_off cloud-handoff g|", "tasks reply"}));
}

TEST(HostCall, RepliesKeepTheirKeysInByteOrder) {
  Probe probe({"model", "account"});
  char* reply = zanvel_host_call(probe.handle, R"({"op":"provider"})");
  EXPECT_STREQ(reply, R"({"available":true,"local":false,"openAI":true})");
  zanvel_host_free(reply);
  reply = zanvel_host_call(probe.handle, R"({"op":"account"})");
  EXPECT_STREQ(reply, R"({"gateway":"https://g.example/","token":"tok"})");
  zanvel_host_free(reply);
}

TEST(HostCall, SayGoesToTheNarrationWhileACallRuns) {
  Probe probe({"voice"});
  EXPECT_EQ(probe.error(R"({"op":"say","text":"one"})"), "muted");
  std::vector<std::string> lines;
  probe.call_state->set(std::make_shared<const std::function<void(std::string)>>(
      [&lines](std::string line) { lines.push_back(std::move(line)); }));
  EXPECT_EQ(probe.ask(R"({"op":"say","text":"two"})"), Json::object());
  probe.call_state->set(nullptr);
  EXPECT_EQ(lines, std::vector<std::string>{"two"});
  EXPECT_EQ(probe.services->calls, std::vector<std::string>{"say one"});
}

TEST(HostCall, DefaultServicesAnswerNotAvailable) {
  auto services = std::make_shared<NoHostServices>();
  const std::uint64_t handle = host::register_context(std::make_shared<const HostContext>(
      HostContext{"x", "l", {"screen", "model", "account"}, services, std::make_shared<CallState>()}));
  auto ask = [&](const char* request) {
    char* reply = zanvel_host_call(handle, request);
    Json answer = Json::parse(reply);
    zanvel_host_free(reply);
    return answer;
  };
  EXPECT_EQ(ask(R"({"op":"capture"})"), Json({{"error", "Screen capture service is not available."}}));
  EXPECT_EQ(ask(R"({"op":"account"})"), Json({{"error", "Account service is not available."}}));
  EXPECT_EQ(ask(R"({"op":"cancel"})"), Json::object());
  host::unregister_context(handle);
}

// A service that throws is answered, never passed on to the library.
TEST(HostCall, ServiceExceptionBecomesThePanicReply) {
  struct Throwing final : HostServices {
    HostResult<void> settle_screen() override { throw std::runtime_error("boom"); }
  };
  const std::uint64_t handle = host::register_context(std::make_shared<const HostContext>(
      HostContext{"x", "l", {"screen"}, std::make_shared<Throwing>(), std::make_shared<CallState>()}));
  char* reply = zanvel_host_call(handle, R"({"op":"settle"})");
  EXPECT_STREQ(reply, R"({"error":"Host panicked while handling extension op."})");
  zanvel_host_free(reply);
  host::unregister_context(handle);
}

}  // namespace
}  // namespace zanvel::plugins
