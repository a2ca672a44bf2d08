#!/usr/bin/env bash
# Runs the application: set-up, build, then the stand-in host with the module. With DISPLAY set
# (and QMX_HEADLESS not 1) the host's frame opens on that display and the host stays until the
# frame is closed; otherwise it runs headless and writes build/host-app/qmxhost-frame.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target qmxhost qmxsps50
exec build/host-app/qmxhost "$@"
