#!/bin/sh
# Fails when a C++ file of the repository differs from the layout .clang-format gives.
set -e
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
