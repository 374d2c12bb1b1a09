#!/bin/sh
# Renders a manual page as man (and lintian) render it, and fails on any
# warning of groff's.
set -u
page=$1
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
status=$?
if [ $status -ne 0 ] || [ -n "$warnings" ]; then
    printf '%s: man exit status %s\n%s\n' "$page" "$status" "$warnings"
    exit 1
fi
