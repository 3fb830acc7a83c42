#!/usr/bin/env bash
# What the window ran replays exactly: the stall scenario with the music off (realtime_replay.bash).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/realtime_replay.bash" stall quiet
