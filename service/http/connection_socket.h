// The socket of the connection a request arrived on, found by its address
// pair, so that a long-lived response can notice at once when the peer
// closes it instead of at its next write.
#pragma once

#include <httplib.h>

namespace tallyvane::http {

// The descriptor, or -1 when it cannot be found. Valid only while the
// request's handler or content provider runs.
int connection_socket(const httplib::Request& req);

}  // namespace tallyvane::http
