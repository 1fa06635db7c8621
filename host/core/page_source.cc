/*
 * Picks the page source. The development server is used only when both development flags are set;
 * otherwise the asset origin is served from --assets, then the installed copy, then, in
 * development builds only, the build tree. A release build with none of these fails.
 */
#include "page_source.h"

namespace tallyvane {

Outcome<PageSource> choose_page_source(const PageSourceInputs& inputs) {
  if (inputs.development_build && inputs.dev_server) {
    const std::string origin = "http://localhost:" + std::to_string(inputs.dev_server_port);
    return PageSource{origin, origin + "/", ""};
  }
  const std::string start = std::string(kAssetOrigin) + "/index.html";
  if (inputs.assets_option) return PageSource{kAssetOrigin, start, *inputs.assets_option};
  if (inputs.installed_dir) return PageSource{kAssetOrigin, start, *inputs.installed_dir};
  if (inputs.development_build) return PageSource{kAssetOrigin, start, inputs.build_tree_dir};
  return Outcome<PageSource>::failure(
      "the packaged console is missing (expected share/tallyvane/console beside the program); "
      "start with --assets DIR");
}

}  // namespace tallyvane
