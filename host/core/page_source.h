// Where the console page comes from: the packaged assets served from
// app://localhost/, or, in a development build only, the development server.
#pragma once

#include <optional>
#include <string>

#include "outcome.h"

namespace tallyvane {

inline constexpr const char* kAssetOrigin = "app://localhost";

struct PageSourceInputs {
  // Only development builds honour dev_server and the build tree's assets.
  bool development_build = false;
  bool dev_server = false;                   // --dev-server, or built to use it
  int dev_server_port = 5173;
  std::optional<std::string> assets_option;  // --assets DIR
  std::optional<std::string> installed_dir;  // ../share/tallyvane/console beside the binary, if present
  std::string build_tree_dir;                // the build tree's console/dist
};

struct PageSource {
  std::string origin;      // only pages of this origin may reach the host
  std::string start_uri;   // what the window loads first
  std::string assets_dir;  // served under kAssetOrigin; empty for the development server
};

// --assets, else the installed copy, else (development builds) the build tree;
// the development server when asked for in a development build. Fails with a
// text for the user when a release build finds no packaged page.
Outcome<PageSource> choose_page_source(const PageSourceInputs& inputs);

}  // namespace tallyvane
