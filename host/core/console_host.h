// What the running instance does with a start: a plain start brings the
// window "main" forward; tallyvane:// addresses with a sign-in code become
// "desktop-auth-callback" events for the page, each followed by a focus
// request that leaves a minimised window minimised.
#pragma once

#include "platform.h"

namespace tallyvane {

class ConsoleHost final : public InstanceRequests {
 public:
  explicit ConsoleHost(WindowFactory& windows) : windows_(windows) {}

  void on_start() override;
  void on_addresses(const std::vector<std::string>& addresses) override;
  // The host is quitting: later starts get no window.
  void end() { ending_ = true; }

 private:
  WindowFactory& windows_;
  bool ending_ = false;
};

}  // namespace tallyvane
