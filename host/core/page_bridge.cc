/*
 * Turns one raw message from the page into a PageAction. handle_page_message enforces the size
 * limit, parses the text without exceptions and dispatches on "kind": "open" goes through the link
 * check, and "invoke" dispatches again on "cmd" to one SessionVault call. Each refusal is a
 * ReplyError returned before the vault is touched, so only a well-formed save_session or
 * clear_session changes the stored item. Vault failures come back as their own texts.
 */
#include "page_bridge.h"

#include <nlohmann/json.hpp>

#include "link_policy.h"

namespace tallyvane {
namespace {

using json = nlohmann::json;

// A page-supplied name, quoted and shortened so that error texts stay small.
std::string quoted(const std::string& name) {
  // A name of 500 characters becomes its first 64 followed by "...". The replace handler turns
  // invalid UTF-8, including a multi-byte character cut at the limit, into replacement characters
  // instead of throwing.
  constexpr std::size_t kShown = 64;
  std::string shown = name.size() > kShown ? name.substr(0, kShown) + "..." : name;
  return json(shown).dump(-1, ' ', false, json::error_handler_t::replace);
}

PageAction from_outcome(const Outcome<Done>& outcome) {
  if (!outcome.ok()) return ReplyError{outcome.error()};
  return ReplyValue{"null"};
}

PageAction save_session(const json& args, SessionVault& vault) {
  const std::string prefix = "invalid args `session` for command `save_session`: ";
  const auto member = args.find("session");
  if (member == args.end())
    return ReplyError{prefix + "command save_session missing required key session"};
  // Checked before anything reads the value: a deeply nested array or object
  // would otherwise be walked level by level on the stack.
  if (!member->is_object())
    return ReplyError{prefix + "invalid type: expected struct StoredSession, not " +
                      (member->is_array() ? "an array" : std::string(member->type_name()))};
  auto session = stored_session_from_json(*member);
  if (!session.ok()) return ReplyError{prefix + session.error()};
  return from_outcome(vault.save(session.value()));
}

PageAction load_session(SessionVault& vault) {
  auto loaded = vault.load();
  if (!loaded.ok()) return ReplyError{loaded.error()};
  // An empty store is a value, not an error: the page receives null.
  if (!loaded.value()) return ReplyValue{"null"};
  // The reply is the same canonical text the vault writes, so a loaded session matches the stored
  // item byte for byte.
  return ReplyValue{to_stored_form(*loaded.value())};
}

PageAction invoke(const json& message, SessionVault& vault) {
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string())
    return ReplyError{"Message refused: \"cmd\" must be a text"};
  const auto args_member = message.find("args");
  // A missing or null "args" is read as an empty object; load_session and clear_session never look
  // at it.
  static const json kNoArgs = json::object();
  const json& args =
      args_member == message.end() || args_member->is_null() ? kNoArgs : *args_member;
  if (!args.is_object()) return ReplyError{"Message refused: \"args\" must be an object"};

  const std::string& name = cmd->get_ref<const std::string&>();
  if (name == "save_session") return save_session(args, vault);
  if (name == "load_session") return load_session(vault);
  if (name == "clear_session") return from_outcome(vault.clear());
  return ReplyError{"unknown command " + quoted(name)};
}

PageAction open(const json& message) {
  const auto url = message.find("url");
  if (url == message.end() || !url->is_string())
    return ReplyError{"Message refused: \"url\" must be a text"};
  const std::string& text = url->get_ref<const std::string&>();
  auto allowed = check_external_url(text);
  if (!allowed.ok()) return ReplyError{allowed.error()};
  // The URL is passed on as the page wrote it, with no decoding or rewriting.
  return OpenExternal{text};
}

}  // namespace

PageAction handle_page_message(std::string_view message_json, SessionVault& vault) {
  // Checked on the raw text before parsing, so an oversized message costs no parse.
  if (message_json.size() > kMaxPageMessageBytes) {
    return ReplyError{"Message refused: larger than " + std::to_string(kMaxPageMessageBytes) +
                      " bytes"};
  }
  const json message = json::parse(message_json, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return ReplyError{"Message refused: not valid JSON"};
  if (!message.is_object()) return ReplyError{"Message refused: expected an object"};
  const auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string())
    return ReplyError{"Message refused: \"kind\" must be a text"};
  const std::string& name = kind->get_ref<const std::string&>();
  if (name == "invoke") return invoke(message, vault);
  if (name == "open") return open(message);
  return ReplyError{"Message refused: unknown kind " + quoted(name)};
}

}  // namespace tallyvane
