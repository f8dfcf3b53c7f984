// The card page's two commands: issue_confirm_get gives the card it shows, issue_confirm_answer
// takes the user's answer. Both name the card by the number in the page's address.
#pragma once

#include <string_view>

#include "app/commands/dispatch.h"

namespace zanvel::issue_confirm {

class IssueCards;

// {"repository", "title", "body"} of card `card` while it waits for its answer, else null.
commands::CommandResult card_json(const IssueCards& cards, std::string_view card);

// The rows issue_confirm_get and issue_confirm_answer.
void add_issue_confirm_commands(commands::CommandTable& table);

}  // namespace zanvel::issue_confirm
