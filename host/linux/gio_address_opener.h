// Opens addresses in the desktop's default handler for their scheme (the
// system browser, mail and telephone applications) through GIO.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform.h"

namespace tallyvane {

class GioAddressOpener final : public AddressOpener {
 public:
  void open(const std::string& url, Done done) override;
  // An environment variable the host set for itself that the programs it
  // opens must not inherit.
  void keep_from_children(std::string name) { private_variables_.push_back(std::move(name)); }

 private:
  std::vector<std::string> private_variables_;
};

}  // namespace tallyvane
