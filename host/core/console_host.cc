/*
 * Handles starts of the running instance. A plain start presents the main window. Each address
 * carrying a sign-in code becomes a JSON-string event for the page, followed by a focus request.
 * After end() both handlers return at once, so no window is requested while quitting.
 */
#include "console_host.h"

#include <nlohmann/json.hpp>

#include "callback_relay.h"

namespace tallyvane {

void ConsoleHost::on_start() {
  if (ending_) return;
  windows_.main_window().present();
}

void ConsoleHost::on_addresses(const std::vector<std::string>& addresses) {
  if (ending_) return;
  // Checked before main_window() is called, so a callback that opens the console presents the
  // window before any event is sent.
  const bool first_start = !windows_.has_main_window();
  ConsoleWindow& window = windows_.main_window();
  if (first_start) window.present();
  for (const std::string& address : addresses) {
    const auto code = sign_in_code(address);
    if (!code) continue;
    // The code is sent as a JSON string; the replace error handler substitutes invalid UTF-8
    // instead of throwing.
    window.emit_host_event(kAuthCallbackEvent,
                           nlohmann::json(*code).dump(-1, ' ', false,
                                                      nlohmann::json::error_handler_t::replace));
    window.focus();
  }
}

}  // namespace tallyvane
