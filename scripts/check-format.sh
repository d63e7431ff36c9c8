#!/bin/sh
# Fails when a C++ file of the repository differs from what clang-format makes of it (.clang-format at the root).
# scripts/check-format.sh --fix rewrites the files instead.
set -eu
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    # shellcheck disable=SC2086
    clang-format -i $files
    exit 0
fi
# shellcheck disable=SC2086
if ! clang-format --dry-run --Werror $files 2>/tmp/corvalith-format.$$; then
    grep -m 20 'error:' /tmp/corvalith-format.$$ >&2 || true
    rm -f /tmp/corvalith-format.$$
    echo "Formatting differs from .clang-format: run scripts/check-format.sh --fix" >&2
    exit 1
fi
rm -f /tmp/corvalith-format.$$
