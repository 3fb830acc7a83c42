#!/usr/bin/env bash
# What the window ran replays exactly, seeks back and forth and a pause included (realtime_replay.bash).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/realtime_replay.bash" seek music
