#!/usr/bin/env bash
# The newest entry of debian/changelog is of the project's version: its upstream part (without
# an epoch or the Debian revision) equals the version CMakeLists.txt gives.
# Usage: check_changelog_version.sh CHANGELOG PROJECT-VERSION
set -u
changelog=$1 project=$2
source=$(dpkg-parsechangelog -l "$changelog" -S Source) || exit 1
version=$(dpkg-parsechangelog -l "$changelog" -S Version) || exit 1
upstream=${version#*:}
upstream=${upstream%-*}
if [ "$source" != quorell ]; then
  echo "$changelog: the newest entry is of $source, not quorell"
  exit 1
fi
if [ "$upstream" != "$project" ]; then
  echo "$changelog: the newest entry is $version; the project's version is $project."
  echo "Add an entry with dch -v $project-1 (or edit the file) to match."
  exit 1
fi
echo "debian/changelog: $version, of the project's version $project"
