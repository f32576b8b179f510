#!/bin/sh
# run_tool.sh PACKAGE TOOL ARGS...: runs TOOL, or skips (exit 77) where the Debian
# package that provides it is not installed.
package=$1
shift
if ! command -v "$1" >/dev/null 2>&1; then
    echo "SKIPPED: $1 is not installed (Debian package $package; ./dev installs it)"
    exit 77
fi
exec "$@"
