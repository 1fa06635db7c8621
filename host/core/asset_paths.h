// Maps app://localhost/<path> requests to files of the packaged page assets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyvane {

// The asset's path relative to the asset directory ("/" is "index.html"), or
// nullopt for paths that could leave the directory or are malformed
// (".." or "." segments, backslashes, NUL, bad percent escapes).
std::optional<std::string> asset_relative_path(std::string_view request_path);

// The Content-Type for a file name, by extension.
std::string_view content_type_for(std::string_view file_name);

}  // namespace tallyvane
