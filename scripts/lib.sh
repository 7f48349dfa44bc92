# Shared by the scripts: where the tree is and how to configure a build folder.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# LUMAVESPER_JOBS: how many jobs the scripts run at once (default: one per core).
jobs=${LUMAVESPER_JOBS:-$(nproc 2>/dev/null || echo 2)}

# configure BUILD_DIR [cmake args...]
configure() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

# The project's own C++ files, one per line, relative to the root: tracked and new ones, not
# ignored (build folders), not third_party/. Generated code lives only in build folders.
cxx_sources() {
  git -C "$root" ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' \
    | grep -v '^third_party/' | while read -r f; do [ -f "$root/$f" ] && echo "$f"; done
}
