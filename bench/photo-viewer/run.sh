#!/usr/bin/env bash
# Frame times of the form photo viewer zooming and panning a ~12 MP JPEG,
# printed beside the same sequence on a small photo in the same run. Builds
# the bench page and drives Debian Chromium as bench/console-page/run.sh does.
# Usage: bench/photo-viewer/run.sh [pan rounds]
set -euo pipefail
exec "$(dirname "${BASH_SOURCE[0]}")/../console-page/run.sh" photo-viewer "$@"
