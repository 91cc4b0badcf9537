#!/bin/sh
# Installs the Debian packages of packaging/debian-packages.txt that are missing.
# Runs as root (or through sudo); does nothing when everything is present.
set -eu
list="$(dirname "$0")/debian-packages.txt"
missing=""
for pkg in $(grep -v '^\s*#' "$list" | grep -v '^\s*$'); do
    # Node.js builds from elsewhere bring their own npm.
    if [ "$pkg" = npm ] && command -v npm > /dev/null 2>&1; then
        continue
    fi
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $pkg"
    fi
done
browser_deps() {
    # The browser tests' driver (playwright-core), pinned by package-lock.json.
    dir="$(dirname "$0")/../tests/browser"
    if [ ! -d "$dir/node_modules/playwright-core" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules" ]; then
        (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
}
if [ -z "$missing" ]; then
    browser_deps
    exit 0
fi
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
browser_deps
