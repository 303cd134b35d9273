#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need.
# Idempotent and quiet when everything is already present.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libgc-dev
  libsparsehash-dev
  zlib1g-dev
  liblzma-dev libssl-dev libcurl4-openssl-dev
  libpng-dev
  libjpeg62-turbo-dev
  libimath-dev
  flex bison
  python3
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libsdl2-dev xvfb xauth
  libfreetype-dev fonts-dejavu-core
  libbullet-dev
  libglu1-mesa-dev
  libenet-dev
  libsndfile1-dev
  nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
