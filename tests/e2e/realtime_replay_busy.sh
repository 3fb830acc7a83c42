#!/usr/bin/env bash
# What the window ran replays exactly, with a busy loop on every core beside it (realtime_replay.bash).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/realtime_replay.bash" stall music busy
