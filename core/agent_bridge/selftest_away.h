// The agent-bridge self-test's away checks: questions and answers while the user is present,
// then the dispatch to the phone, the summary and a reply from away once the user is idle.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/agent_bridge/selftest_harness.h"

namespace zanvel::agent_bridge::selftest_away {

struct AwayDoubles {
  std::shared_ptr<selftest_harness::TestIdle> idle;
  std::shared_ptr<selftest_harness::TestPhone> phone;
  std::shared_ptr<selftest_harness::TestSummarizer> summarizer;
};

boost::asio::awaitable<bool> away_checks(std::shared_ptr<Bridge> bridge, selftest_harness::FakeAgent tui,
                                         runtime::WatchReceiver<selftest_harness::PromptList>& prompts,
                                         AwayDoubles doubles);

}  // namespace zanvel::agent_bridge::selftest_away
