#include "core/writer/selftest.h"

#include <iostream>

#include "core/chat/memory_repo.h"
#include "core/writer/selftest_cases.h"
#include "core/writer/selftest_flows.h"
#include "core/writer/selftest_gestures.h"
#include "core/writer/selftest_live.h"

namespace zanvel::writer::selftest {
namespace {

const char* word(bool flag) { return flag ? "true" : "false"; }

}  // namespace

boost::asio::awaitable<bool> run_live(::zanvel::selftest::SelftestContext context,
                                      std::shared_ptr<WriterFixture> fixture) {
  const bool gestures = selftest_gestures::run();
  auto model = std::make_shared<ScriptedWriterModel>();
  std::shared_ptr<chat::MemoryStore> memory = chat::open_repo_memory(context.home);
  auto service = std::make_shared<WriterService>(WriterPorts{fixture->port(), model, memory, context.settings,
                                                             std::make_shared<NullWindowContext>(),
                                                             std::make_shared<NullDictationTranscriber>()});
  const auto cases = co_await selftest_cases::run(service, model, fixture);
  const auto flows = co_await selftest_flows::run(service, model, fixture);
  const bool live = co_await selftest_live::run(context, memory, fixture);

  bool all = gestures && live;
  std::cout << "writer: gestures " << word(gestures);
  for (const auto* results : {&cases, &flows}) {
    for (const auto& result : *results) {
      std::cout << ' ' << result.name << ' ' << word(result.passed);
      all = all && result.passed;
    }
  }
  std::cout << " live " << word(live) << std::endl;
  co_return all;
}

}  // namespace zanvel::writer::selftest
