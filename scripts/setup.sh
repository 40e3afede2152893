#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with.
# Idempotent: when every package is present it does nothing; otherwise it runs
# one `apt-get update` and installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  python3              # the layer check (scripts/check_layers.py) and its test
  nlohmann-json3-dev   # JSON mapper for typed records
  libssl-dev           # MD5, SHA-256, Ed25519, TLS
  libcurl4-openssl-dev # web requests: libcurl's multi interface on OpenSSL
  libcpp-httplib-dev   # real loopback HTTP(S) servers in tests and benchmarks
  curl                 # peer for the download benchmark
  libstb-dev           # image decode/encode
  libzip-dev           # zip archives, traditional and AES passwords
  unzip                # peer for the extraction benchmark
  zip p7zip-full       # archivers whose archives the extraction tests unpack
  mono-devel libmono-2.0-dev mono-mcs   # embedded script runtime; mcs compiles the test scripts
  openjdk-17-jdk-headless   # the Java bridge: jni.h and libjvm; javac compiles the test classes
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  clang libclang-rt-14-dev   # libFuzzer targets (scripts/fuzz.sh)
  libegl-dev libgles-dev libgl1-mesa-dri   # OpenGL ES 3 through EGL; llvmpipe renders headless runs
  libsdl2-dev xvfb xauth     # the window, its input and audio; window tests run under Xvfb
  libx11-dev xdotool         # window tests: read what the X server shows, click through it
  libfreetype-dev libharfbuzz-dev fonts-dejavu-core fonts-wqy-microhei   # text: glyphs, shaping, fallback fonts (Latin/Cyrillic, CJK)
  libwebsockets-dev python3-websockets   # web-socket client; loopback servers in its tests
  libvorbis-dev              # Ogg Vorbis audio clips
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg   # video playback; ffmpeg makes test clips
  libzstd-dev                # per-asset compression in bundles
  nginx                      # a real static server (ranges, multipart answers) started by the update tests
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

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
