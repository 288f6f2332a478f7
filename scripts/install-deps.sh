#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the player need.
# Idempotent: asks apt only for what is missing, so a machine that has everything makes no network call.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3-minimal
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libtbb-dev libmimalloc2.0
  libgc-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra
  liblz4-dev liblzma-dev
  rapidjson-dev
  libxxhash-dev
  libbullet-dev
  libvorbis-dev
  clang libclang-rt-dev lld clang-format
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libpng-dev
  libjpeg62-turbo-dev
  libastcenc-dev
  libmbedtls-dev
  iproute2 util-linux
  libvulkan-dev mesa-vulkan-drivers libshaderc-dev glslang-dev spirv-tools vulkan-validationlayers
  libsdl2-dev
  # The desktop tests (Python scripts with ctypes): an X server of their own, clicks and keys, screenshots and their
  # comparison.
  python3 xvfb xdotool x11-apps imagemagick
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
