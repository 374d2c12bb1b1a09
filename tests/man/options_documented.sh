#!/bin/sh
# Fails when a manual page leaves out an option or a subcommand that the
# program's --help lists (and, for a subcommand, what its own --help lists).
# Usage: options_documented.sh PROGRAM PAGE_SOURCE
set -u
program=$1
page=$2
missing=""

# The options and subcommands of one help text, one a line: "--dry-run",
# "-y", "sub:upgrade".
listed() {
    awk '/^Options:/ { section = "options"; next }
         /^Subcommands:/ { section = "subcommands"; next }
         /^[^ ]/ { section = "" }
         section == "options" && /^  -/ { n = split($1, names, ","); for (i = 1; i <= n; i++) print names[i] }
         section == "subcommands" && /^  [a-z]/ { print "sub:" $1 }'
}

named_in_page() {
    grep -qE -- "(^|[^a-z-])$1([^a-z-]|\$)" "$page"
}

check() {
    help=$("$program" "$@" --help) || { echo "$program $* --help failed"; exit 1; }
    for entry in $(printf '%s\n' "$help" | listed); do
        case $entry in
        sub:*)
            subcommand=${entry#sub:}
            named_in_page "$subcommand" || missing="$missing $subcommand"
            check "$@" "$subcommand"
            ;;
        *)
            named_in_page "$entry" || missing="$missing ${*:+$* }$entry"
            ;;
        esac
    done
}

check
if [ -n "$missing" ]; then
    echo "$page does not name:$missing"
    exit 1
fi
