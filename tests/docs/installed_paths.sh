#!/usr/bin/env bash
# installed_paths.sh BUILD-DIR: installs the build into a temporary prefix and checks that its pages
# name only what it installs (installed_paths.py).
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$1" --prefix "$work/prefix" >/dev/null
python3 "$(dirname "$0")/installed_paths.py" "$work/prefix"
