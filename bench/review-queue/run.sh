#!/usr/bin/env bash
# Key-to-frame times of the review queue walked with j/k over 10,000
# results, printed beside a bare list walked the same way in the same run.
# Builds the bench page and drives Debian Chromium as bench/console-page/run.sh
# does. Usage: bench/review-queue/run.sh [results]
set -euo pipefail
exec "$(dirname "${BASH_SOURCE[0]}")/../console-page/run.sh" review-queue "$@"
