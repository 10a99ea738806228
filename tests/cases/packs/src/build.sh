# Compiles the members of the packs: two implementations (B uses A) and an
# interface without an implementation, which compiles to code of its own.
set -e
cd "$(dirname "$0")"
virlac -c a.ml b.ml c.mli prims.mli 2>/dev/null
