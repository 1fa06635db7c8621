/*
 * Connects the page to the host: a script-message handler named "tallyvane", a navigation filter
 * and a permission answerer on the view, and dispatch of host events. The three signal handlers
 * all receive the same PageChannel pointer and read its view, origin, vault, opener and
 * diagnostics flag. A message first passes the origin check and then goes to handle_page_message.
 * Its PageAction is answered at once as a value or an error, or, for an open request, later when
 * the opener's callback runs.
 */
#include "page_channel.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "glib_handles.h"
#include "page_bridge.h"
#include "permission_policy.h"

namespace tallyvane {
namespace {

using ReplyPtr =
    std::unique_ptr<WebKitScriptMessageReply, FreeWith<webkit_script_message_reply_unref>>;

// Links that target a new window, or are clicked with Control or Shift, leave
// the console for the system's handler when they are web, mail or telephone
// links. The rule runs last (on window, bubbling), so a page that handled the
// click itself keeps it.
constexpr const char* kLinkRule = R"JS((() => {
  const external = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(
      (node) => node instanceof Element && (node.localName === "a" || node.localName === "area"));
    if (!link || !link.hasAttribute("href")) return;
    const target = link.getAttribute("target");
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    const href = typeof link.href === "string" ? link.href : link.href && link.href.baseVal;
    let url;
    try { url = new URL(href, document.baseURI); } catch { return; }
    if (!external.has(url.protocol)) return;
    event.preventDefault();
    window.webkit.messageHandlers.tallyvane.postMessage({ kind: "open", url: url.href }).catch(() => {});
  });
})();)JS";

// Body of an async function whose arguments, name and payload, come from the GVariant dictionary
// built in emit_host_event. The payload travels as a string and is parsed in the page, so
// payload_json must be valid JSON text.
constexpr const char* kDispatchEvent =
    "window.dispatchEvent(new CustomEvent(\"tallyvane:host-event\","
    " { detail: { event: name, payload: JSON.parse(payload) } }));";

bool from_page_origin(WebKitWebView* view, const std::string& origin) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && g_str_has_prefix(uri, (origin + "/").c_str());
}

// Every branch returns TRUE, which tells WebKit the reply is answered here or kept to be answered
// later.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* channel = static_cast<PageChannel*>(data);
  if (!from_page_origin(channel->view, channel->page_origin)) {
    webkit_script_message_reply_return_error_message(
        reply, "Message refused: this page is not the Tallyvane console");
    return TRUE;
  }
  // When the message has no JSON form, the text "undefined" is handed on instead, so
  // handle_page_message always receives text.
  CharsPtr json(jsc_value_to_json(message, 0));
  const PageAction action = handle_page_message(
      json ? std::string_view(json.get()) : std::string_view("undefined"), *channel->vault);
  if (channel->diagnostics) {
    // Only the kind of answer: messages and replies can carry session tokens.
    static constexpr const char* kKinds[] = {"a value", "an error", "an open request"};
    std::fprintf(stderr, "tallyvane: page message answered with %s\n", kKinds[action.index()]);
  }
  if (const auto* value = std::get_if<ReplyValue>(&action)) {
    // The reply value is rebuilt from JSON in the message's own JavaScript context. If that JSON
    // does not parse, the page gets an error rather than no answer.
    ObjectPtr<JSCValue> result(
        jsc_value_new_from_json(jsc_value_get_context(message), value->json.c_str()));
    if (result) {
      webkit_script_message_reply_return_value(reply, result.get());
    } else {
      webkit_script_message_reply_return_error_message(reply,
                                                       "The host could not encode its reply");
    }
  } else if (const auto* error = std::get_if<ReplyError>(&action)) {
    webkit_script_message_reply_return_error_message(reply, error->text.c_str());
  } else if (const auto* open = std::get_if<OpenExternal>(&action)) {
    // The reply and the context are referenced so they outlive this handler. The open finishes
    // later and answers with null on success or with the opener's error text.
    ReplyPtr pending(webkit_script_message_reply_ref(reply));
    ObjectPtr<JSCContext> context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))));
    channel->opener->open(
        open->url, [pending = std::shared_ptr<WebKitScriptMessageReply>(std::move(pending)),
                    context = std::shared_ptr<JSCContext>(std::move(context))](
                       std::optional<std::string> error) {
          if (error) {
            webkit_script_message_reply_return_error_message(pending.get(), error->c_str());
            return;
          }
          ObjectPtr<JSCValue> null_value(jsc_value_new_null(context.get()));
          webkit_script_message_reply_return_value(pending.get(), null_value.get());
        });
  }
  return TRUE;
}

// Keeps every frame on the console's own origin: the message handler is
// reachable from any page loaded into the view, so no other site may be.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // Other decision types, such as responses, are left to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* channel = static_cast<PageChannel*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The page's own addresses, and the blob: and data: addresses it makes
  // itself (file downloads, for example).
  const std::string own = channel->page_origin + "/";
  // Returning FALSE lets WebKit carry on with an allowed navigation. blob: is accepted only under
  // the console's origin, data: from anywhere, and about:blank only as an exact match.
  if (uri != nullptr &&
      (g_str_has_prefix(uri, own.c_str()) || g_str_has_prefix(uri, ("blob:" + own).c_str()) ||
       g_str_has_prefix(uri, "data:") || g_str_equal(uri, "about:blank"))) {
    return FALSE;
  }
  if (channel->diagnostics)
    std::fprintf(stderr, "tallyvane: navigation to %s refused\n", uri ? uri : "(none)");
  // Ignoring and then returning TRUE drops the navigation and ends the decision here.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Answers every permission request itself rather than leave WebKit's
// default (refusal) to the ones it was not asked about.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  const auto* channel = static_cast<PageChannel*>(data);
  // Only geolocation is told apart. Every other kind is judged as kOther by grants_permission,
  // using the view's current URI, or the empty string when it has none.
  const PermissionKind kind = WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)
                                  ? PermissionKind::kDevicePosition
                                  : PermissionKind::kOther;
  const char* uri = webkit_web_view_get_uri(view);
  const bool granted = grants_permission(kind, uri != nullptr ? uri : "", channel->page_origin);
  if (granted) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  if (channel->diagnostics) {
    std::fprintf(stderr, "tallyvane: %s permission request %s\n",
                 kind == PermissionKind::kDevicePosition ? "position" : "other",
                 granted ? "granted" : "refused");
  }
  // TRUE marks the request handled, so WebKit does not apply its own answer.
  return TRUE;
}

}  // namespace

void connect_page_channel(WebKitUserContentManager* manager, PageChannel* channel) {
  // Injected at document start in every frame, so the listener is registered before the page's own
  // scripts run.
  std::unique_ptr<WebKitUserScript, FreeWith<webkit_user_script_unref>> rule(
      webkit_user_script_new(kLinkRule, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, rule.get());
  // Registered with replies in the default world (null). The "::tallyvane" detail on the signal
  // must match this handler name.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "tallyvane",
                                                                         nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::tallyvane", G_CALLBACK(on_message),
                   channel);
  g_signal_connect(channel->view, "decide-policy", G_CALLBACK(on_decide_policy), channel);
  g_signal_connect(channel->view, "permission-request", G_CALLBACK(on_permission_request), channel);
}

void emit_host_event(WebKitWebView* view, std::string_view event, const std::string& payload_json) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  // Copied into a std::string because a string_view need not be NUL-terminated.
  g_variant_dict_insert_value(&arguments, "name", g_variant_new_string(std::string(event).c_str()));
  g_variant_dict_insert_value(&arguments, "payload", g_variant_new_string(payload_json.c_str()));
  // Length -1 means the body is NUL-terminated. With no callback, the result and any JavaScript
  // error are dropped.
  webkit_web_view_call_async_javascript_function(view, kDispatchEvent, -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

}  // namespace tallyvane
