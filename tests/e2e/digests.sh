#!/usr/bin/env bash
# The pack and the frame logs of two whole runs match the digests checked in beside the tests:
# the same source gives the same bytes and the same frames.
set -euo pipefail
source "$(dirname "$0")/common.bash"
"$HALCYONE_SOURCE_DIR/scripts/digests.sh" check "$build"
