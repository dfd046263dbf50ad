#!/usr/bin/env bash
# Installs what scripts/fuzz.sh needs besides the normal build's packages: clang (which
# fuzz.sh calls as clang and clang++) and the runtime of libFuzzer and the sanitizers; only
# what is missing.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" clang clang-14 libclang-rt-14-dev llvm-14
