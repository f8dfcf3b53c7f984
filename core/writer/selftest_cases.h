// The writer self-test's six scripted cases: a field's text and selection and a scripted model
// reply must give the right scope and the right text in the fixture's text box. A failed case
// writes its reason to standard error and never stops the others. Runs in one task.
#pragma once

#include <memory>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/writer/selftest_flows.h"

namespace zanvel::writer::selftest_cases {

// "reply", "fix", "selection", "continue", "ask", "edit", in this order.
boost::asio::awaitable<std::vector<selftest_flows::FlowResult>> run(std::shared_ptr<WriterService> service,
                                                                    std::shared_ptr<ScriptedWriterModel> model,
                                                                    std::shared_ptr<WriterFixture> fixture);

}  // namespace zanvel::writer::selftest_cases
