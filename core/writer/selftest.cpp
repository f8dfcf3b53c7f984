#include "core/writer/selftest.h"

#include <iostream>

#include "core/chat/memory_repo.h"
#include "core/writer/selftest_flows.h"

namespace zanvel::writer::selftest {

boost::asio::awaitable<bool> run(zanvel::selftest::SelftestContext context) {
  auto fixture = std::make_shared<FakeField>();
  auto model = std::make_shared<ScriptedWriterModel>();
  auto service = std::make_shared<WriterService>(WriterPorts{
      fixture->port(), model, chat::open_repo_memory(context.home), context.settings,
      std::make_shared<NullWindowContext>(), std::make_shared<NullDictationTranscriber>()});
  const auto results = co_await selftest_flows::run(service, model, fixture);
  bool all = true;
  std::cout << "writer:";
  for (const auto& flow : results) {
    std::cout << ' ' << flow.name << ' ' << (flow.passed ? "true" : "false");
    all = all && flow.passed;
  }
  std::cout << std::endl;
  co_return all;
}

}  // namespace zanvel::writer::selftest
