#!/usr/bin/env bash
# Installs the Debian packages the package check needs beside the build's own (lintian,
# desktop-file-validate, appstreamcli); only what is missing.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" lintian desktop-file-utils appstream dpkg-dev file
