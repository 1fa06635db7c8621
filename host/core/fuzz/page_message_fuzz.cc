// libFuzzer target: any message the page posts must be answered without
// crashing: a reply, an error text that is not empty, or an address to open
// that is not empty; the stored session is either left alone or a session
// that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "fake_keyring.h"
#include "page_bridge.h"
#include "stored_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  tallyvane::FakeKeyring keyring;
  tallyvane::SessionVault vault(keyring);
  const tallyvane::PageAction action = tallyvane::handle_page_message(message, vault);
  if (const auto* error = std::get_if<tallyvane::ReplyError>(&action); error && error->text.empty())
    std::abort();
  if (const auto* open = std::get_if<tallyvane::OpenExternal>(&action); open && open->url.empty())
    std::abort();
  if (keyring.item && !tallyvane::parse_stored_session(*keyring.item).ok()) std::abort();
  return 0;
}
