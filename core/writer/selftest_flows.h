// The writer flow checks: eight whole scenarios from a focused field to the text that ends up in
// it, against a scripted model and a field fixture. Each flow gives a pass flag and reports why
// it failed on standard error; a failed flow never stops the others. Runs in one task.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/writer/fixture.h"
#include "core/writer/scripted_model.h"
#include "core/writer/service.h"

namespace zanvel::writer::selftest_flows {

struct FlowResult {
  std::string name;
  bool passed = false;
};

// "editPanel", "guessPanel", "clarifyTap", "clarifyEdit", "clarifyCancel", "secure", "moved",
// "tools", in this order.
boost::asio::awaitable<std::vector<FlowResult>> run(std::shared_ptr<WriterService> service,
                                                    std::shared_ptr<ScriptedWriterModel> model,
                                                    std::shared_ptr<WriterFixture> fixture);

bool check_secure(WriterService& service, WriterFixture& fixture);
bool check_tools(WriterService& service, WriterFixture& fixture);

}  // namespace zanvel::writer::selftest_flows
