// The platform pieces the host is made of, each behind a small interface so
// that another desktop's backend can stand beside the Linux one (host/linux/)
// and nothing else changes. The secret store is Keyring (keyring.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvane {

// The one window "main" and the web view inside it.
class ConsoleWindow {
 public:
  virtual ~ConsoleWindow() = default;
  // Gives the window the focus, then un-minimises it.
  virtual void present() = 0;
  // Gives the window the focus; a minimised window stays minimised.
  virtual void focus() = 0;
  // Dispatches a host event to the page; payload_json is the event's JSON value.
  virtual void emit_host_event(std::string_view event, const std::string& payload_json) = 0;
};

// Makes the window "main" when it is first needed.
class WindowFactory {
 public:
  virtual ~WindowFactory() = default;
  virtual bool has_main_window() const = 0;
  // The window, created (and its page loading) on the first call.
  virtual ConsoleWindow& main_window() = 0;
};

// Hands an address the link rule allows to the system's default handler.
class AddressOpener {
 public:
  using Done = std::function<void(std::optional<std::string> error_text)>;
  virtual ~AddressOpener() = default;
  // `done` runs once, on the main thread, when the request was handed over
  // (nullopt) or refused by the system (its text).
  virtual void open(const std::string& url, Done done) = 0;
};

// What the single-instance facility hands the running instance: its own
// start and every later start of the application, which then ends.
class InstanceRequests {
 public:
  virtual ~InstanceRequests() = default;
  // A start without addresses.
  virtual void on_start() = 0;
  // A start with addresses (tallyvane:// callbacks), in the order given.
  virtual void on_addresses(const std::vector<std::string>& addresses) = 0;
};

}  // namespace tallyvane
