# shellcheck shell=bash
# What the scripts share. Sourcing it moves to the top of the source tree.

cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit

die() {
  echo "$0: $*" >&2
  exit 1
}

as_root() {
  if ((EUID == 0)); then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    die "installing packages needs root, and there is no sudo: run this once as root"
  fi
}

# need_packages LIST...: installs what is missing of the Debian packages in scripts/packages/LIST.
need_packages() {
  local list package wanted=() missing=()
  for list; do
    mapfile -t -O "${#wanted[@]}" wanted < <(sed 's/ *#.*//; /^$/d' "scripts/packages/$list")
  done
  if ! command -v apt-get >/dev/null; then
    echo "$0: this is not Debian; install the counterparts of: ${wanted[*]}" >&2
    return
  fi
  for package in "${wanted[@]}"; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  echo "Installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    die "could not install: ${missing[*]}"
}

# build PRESET [CMAKE OPTION...]: configures and builds the preset in build/PRESET.
build() {
  cmake --preset "$@" --log-level=WARNING >/dev/null
  cmake --build "build/$1" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}
