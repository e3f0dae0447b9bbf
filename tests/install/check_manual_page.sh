#!/usr/bin/env bash
# The manual page formats without a warning at 80 columns, and its NAME line is one that mandb
# and apropos can read.
# Usage: check_manual_page.sh PAGE
set -u
page=$1
status=0
warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then echo "$warnings"; status=1; fi
lexgrog "$page" >/dev/null || { echo "$page: no NAME line that mandb can read"; status=1; }
[ "$status" = 0 ] && echo "$page: no warnings"
exit "$status"
