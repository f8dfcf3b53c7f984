// The sign-in's place in the desktop app: the tray's "tray-sign-in" and "tray-sign-out" entries,
// the "auth" and "restart" links. The account service is a managed state of the shell; the work
// that waits on the network runs on the runtime. Main thread only.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "app/shell/shell.h"

namespace zanvel::signin {

inline constexpr std::string_view kNoCloudToSignIn = "This build has no Zanvel Cloud to sign in to.";

// Opens the gateway's sign-in page in the browser through the shell's opener. Every outcome is
// logged ("signin: opened browser for Zanvel Cloud sign-in", "signin: could not start sign-in: ");
// a build whose gateway is the ".invalid" placeholder opens nothing and logs so. A failure gives
// the sentence to show: kNoCloudToSignIn, or what kept the page from opening.
std::expected<void, std::string> start_browser_signin(shell::Shell& shell);

// Signs out and logs "signin: signed out" or "signin: sign-out failed: <message>".
void sign_out(shell::Shell& shell);

// A "zanvel://auth" link: checked, exchanged and applied on the runtime.
void handle_auth_link(shell::Shell& shell, const boost::asio::any_io_executor& executor, const std::string& link);

// A "zanvel://restart" link: asks the user first and restarts as the tray's entry does only when
// the user agrees; a link alone never restarts the program.
void handle_restart_link(shell::Shell& shell);

// Sets the tray actions and the link handlers above in the shell's managed states.
void register_signin(shell::Shell& shell, boost::asio::any_io_executor executor);

}  // namespace zanvel::signin
