// The page's side door into the host: the "tallyvane" script message handler
// (commands and open-URL requests, answered through the message's reply), the
// external-link click rule injected into every page, and host events
// dispatched as "tallyvane:host-event" DOM events.
#pragma once

#include <webkit/webkit.h>

#include <string>
#include <string_view>

#include "platform.h"
#include "session_vault.h"

namespace tallyvane {

struct PageChannel {
  WebKitWebView* view;
  SessionVault* vault;
  AddressOpener* opener;    // addresses the page may open outside the console
  std::string page_origin;  // only pages of this origin may post messages
  bool diagnostics;         // trace answered messages and refused navigations on stderr
};

// Installs the link rule and the message handler on the view's content
// manager, keeps the view's navigations on the page origin, and answers the
// page's permission requests (only the console's own page may ask for the
// device position). The channel
// must outlive the web view.
void connect_page_channel(WebKitUserContentManager* manager, PageChannel* channel);

// Dispatches a host event to the page; payload_json is the event's JSON value.
// Delivery is not confirmed: an event the page does not listen for is lost.
void emit_host_event(WebKitWebView* view, std::string_view event, const std::string& payload_json);

}  // namespace tallyvane
