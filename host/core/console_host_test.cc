/*
 * Tests the host against fakes that log every window call. They check which calls happen and in
 * what order, and that no window is requested once the host is ending.
 */
#include "console_host.h"

#include <gtest/gtest.h>

#include <memory>

namespace tallyvane {
namespace {

// Records what the host asks of the window, in order.
class FakeWindow final : public ConsoleWindow {
 public:
  void present() override { calls.push_back("present"); }
  void focus() override { calls.push_back("focus"); }
  // Logs the event name and payload together so the tests can compare the exact JSON text.
  void emit_host_event(std::string_view event, const std::string& payload_json) override {
    calls.push_back(std::string(event) + " " + payload_json);
  }
  std::vector<std::string> calls;
};

class FakeWindows final : public WindowFactory {
 public:
  bool has_main_window() const override { return window != nullptr; }
  // Creates the window on the first request, so has_main_window turns true only once the host has
  // asked for it.
  ConsoleWindow& main_window() override {
    if (!window) window = std::make_unique<FakeWindow>();
    return *window;
  }
  std::unique_ptr<FakeWindow> window;
};

TEST(ConsoleHost, PlainStartsOpenOneWindowAndBringItForward) {
  FakeWindows windows;
  ConsoleHost host(windows);
  host.on_start();
  FakeWindow* first = windows.window.get();
  host.on_start();
  // A second start reuses the same window and presents it again.
  EXPECT_EQ(windows.window.get(), first);
  EXPECT_EQ(first->calls, (std::vector<std::string>{"present", "present"}));
}

TEST(ConsoleHost, CallbacksBecomeEventsInOrderEachFollowedByFocus) {
  FakeWindows windows;
  ConsoleHost host(windows);
  host.on_start();
  // Of the four addresses, only the second and third carry a code. The third's first code is empty
  // and is still sent, while its "second" code is ignored.
  host.on_addresses({"tallyvane://auth/callback?state=1", "tallyvane://x?state=1&code=a%2Bb+c",
                     "tallyvane://other/path?code=&code=second", "tallyvane://no-query"});
  EXPECT_EQ(windows.window->calls,
            (std::vector<std::string>{"present", "desktop-auth-callback \"a+b c\"", "focus",
                                      "desktop-auth-callback \"\"", "focus"}));
}

TEST(ConsoleHost, ACallbackThatStartsTheConsoleShowsTheWindowFirst) {
  FakeWindows windows;
  ConsoleHost host(windows);
  // With no earlier on_start, the callback itself creates the window, so present comes before the
  // event and the focus.
  host.on_addresses({"tallyvane://auth/callback?code=abc"});
  EXPECT_EQ(windows.window->calls,
            (std::vector<std::string>{"present", "desktop-auth-callback \"abc\"", "focus"}));
}

TEST(ConsoleHost, AddressesWithoutCodeNeitherEmitNorMoveTheFocus) {
  FakeWindows windows;
  ConsoleHost host(windows);
  host.on_start();
  // "Code" does not match "code", and an address without a query yields nothing, so only the
  // earlier present is logged.
  host.on_addresses({"tallyvane://auth/callback?Code=x&state=2", "tallyvane://auth/callback"});
  EXPECT_EQ(windows.window->calls, (std::vector<std::string>{"present"}));
}

TEST(ConsoleHost, NothingHappensOnceTheHostIsEnding) {
  FakeWindows windows;
  ConsoleHost host(windows);
  host.end();
  host.on_start();
  host.on_addresses({"tallyvane://auth/callback?code=abc"});
  // end() before any start means the window was never requested.
  EXPECT_FALSE(windows.has_main_window());
}

}  // namespace
}  // namespace tallyvane
