#!/usr/bin/env bash
# The desktop entry and the AppStream metadata pass their validators with no errors, and the
# metadata's newest release is the project's version.
# Usage: validate_metadata.sh DESKTOP-FILE METAINFO-FILE VERSION
set -u
desktop=$1 metainfo=$2 version=$3
status=0
# SingleMainWindow (desktop entry 1.5) is newer than Debian 12's validator, which calls every
# key it does not know an error; any other error counts.
out=$(desktop-file-validate "$desktop" 2>&1)
errors=$(printf '%s\n' "$out" | grep -E ': error: ' | grep -v '"SingleMainWindow"')
if [ -n "$errors" ]; then echo "$errors"; status=1; fi
grep -qx 'SingleMainWindow=true' "$desktop" || { echo "SingleMainWindow=true missing"; status=1; }
# Errors only: the id is not reverse-DNS because the project has no domain to build one from.
out=$(appstreamcli validate --no-net "$metainfo" 2>&1)
if printf '%s\n' "$out" | grep -qE '^E: '; then printf '%s\n' "$out"; status=1; fi
# The first release listed is the newest.
release=$(grep -o -m 1 '<release version="[^"]*"' "$metainfo" | cut -d '"' -f 2)
[ "$release" = "$version" ] || { echo "newest release '$release', not $version"; status=1; }
[ "$status" = 0 ] && echo "desktop entry and metadata: no errors"
exit "$status"
