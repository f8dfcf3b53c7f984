#include "app/signin/signin.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "app/signin/signin_flow.h"
#include "app/startup/links.h"
#include "app/tray/tray.h"
#include "core/account/account_service.h"
#include "core/account/addresses.h"
#include "core/log/log.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>

namespace zanvel::signin {
namespace {

namespace asio = boost::asio;

void on_restart_answer(GtkDialog* dialog, gint response, gpointer data) {
  auto* shell = static_cast<shell::Shell*>(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (response == GTK_RESPONSE_ACCEPT) {
    tray::handle_tray_event(*shell, "tray-restart");
  } else {
    log::write_line("links: restart declined");
  }
}

}  // namespace

std::expected<void, std::string> start_browser_signin(shell::Shell& shell) {
  auto account = shell.states().get<account::AccountService>();
  if (!account) {
    log::write_line("signin: account state unavailable");
    return std::unexpected(std::string("The account is not available in this run."));
  }
  if (account::cloud_sign_in(account->settings()) == provider::CloudSignIn::NotInThisBuild) {
    log::write_line("signin: nothing opened: this build has no Zanvel Cloud address to sign in to");
    return std::unexpected(std::string(kNoCloudToSignIn));
  }
  auto page = begin_sign_in(*account);
  if (!page) {
    log::write_line("signin: could not start sign-in: " + page.error().message());
    return std::unexpected("Could not start the sign-in: " + page.error().message());
  }
  if (auto opened = shell.opener().open(page->url); !opened) {
    forget_pending(*account, page->state);
    auto error = account::AccountError::browser_open_failed(opened.error().message);
    log::write_line("signin: could not start sign-in: " + error.message());
    return std::unexpected(error.message());
  }
  log::write_line("signin: opened browser for Zanvel Cloud sign-in");
  return {};
}

void sign_out(shell::Shell& shell) {
  auto account = shell.states().get<account::AccountService>();
  if (!account) {
    log::write_line("signin: account state unavailable");
    return;
  }
  if (auto out = account->sign_out(); !out) {
    log::write_line("signin: sign-out failed: " + out.error().message());
    return;
  }
  log::write_line("signin: signed out");
}

void handle_auth_link(shell::Shell& shell, const asio::any_io_executor& executor, const std::string& link) {
  auto account = shell.states().get<account::AccountService>();
  if (!account) {
    log::write_line("signin: callback ignored (account state unavailable)");
    return;
  }
  asio::co_spawn(executor, complete_sign_in(std::move(account), link), asio::detached);
}

void handle_restart_link(shell::Shell& shell) {
  log::write_line("links: restart link received; asking first");
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "Restart Zanvel now?");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Not Now", GTK_RESPONSE_REJECT, "Restart", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), "Zanvel");
  g_signal_connect(dialog, "response", G_CALLBACK(on_restart_answer), &shell);
  gtk_widget_show_all(dialog);
}

void register_signin(shell::Shell& shell, asio::any_io_executor executor) {
  auto actions = shell.states().get_or_manage<tray::TrayActions>([] { return std::make_shared<tray::TrayActions>(); });
  actions->set("tray-sign-in", [](shell::Shell& app) { (void)start_browser_signin(app); });
  actions->set("tray-sign-out", [](shell::Shell& app) { sign_out(app); });
  auto links = shell.states().get_or_manage<app::LinkHandlers>([] { return std::make_shared<app::LinkHandlers>(); });
  links->set("auth", [executor](shell::Shell& app, const std::string& url) { handle_auth_link(app, executor, url); });
  links->set("restart", [](shell::Shell& app, const std::string&) { handle_restart_link(app); });
}

}  // namespace zanvel::signin
