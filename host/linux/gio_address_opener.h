// Opens addresses in the desktop's default handler for their scheme (the
// system browser, mail and telephone applications) through GIO.
#pragma once

#include "platform.h"

namespace tallyvane {

class GioAddressOpener final : public AddressOpener {
 public:
  void open(const std::string& url, Done done) override;
};

}  // namespace tallyvane
