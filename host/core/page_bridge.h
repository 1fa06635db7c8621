// Reads one message the page posted to the "tallyvane" handler and decides
// the answer. Messages are untrusted: anything malformed, unknown or oversized
// gets an error text and changes nothing.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "session_vault.h"

namespace tallyvane {

inline constexpr std::size_t kMaxPageMessageBytes = 64 * 1024;

struct ReplyValue {
  std::string json;  // the command's result as JSON text ("null" for none)
};
struct ReplyError {
  std::string text;
};
struct OpenExternal {
  std::string url;  // already checked against the link allow-list
};
using PageAction = std::variant<ReplyValue, ReplyError, OpenExternal>;

// {kind:"invoke", cmd, args} runs save_session, load_session or clear_session;
// {kind:"open", url} asks for the URL to be opened outside the console.
PageAction handle_page_message(std::string_view message_json, SessionVault& vault);

}  // namespace tallyvane
