# What every part of ./dev.sh shares: where the checkout and the build are,
# how it speaks, and how it asks for root's rights. Sourced, never run.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# KESTREL_BUILD=dir puts the build (and its Wine prefixes) somewhere else.
build=${KESTREL_BUILD:-$root/build}

log() { printf '== %s\n' "$*" >&2; }

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
