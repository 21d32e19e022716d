#!/usr/bin/env bash
# Installs the library into a temporary prefix, moves that tree, and checks what a host developer
# gets there: the soname and its links, a dynamic symbol table of the exports only, the public
# headers and nothing else. Then builds the example host out of the tree against that prefix alone,
# once through pkg-config and once through find_package(QxNetSdk), and runs each build (and the
# installed example host) against the fake device.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_SANITIZE= -DQX_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$(nproc)" --target qxnetsdk qx_example_host qx_fake_device

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Installed in one place and used from another: the pkg-config file and the CMake package must
# find the tree where it lies now.
cmake --install build --prefix "$work/installed" >/dev/null
prefix="$work/prefix"
mv "$work/installed" "$prefix"

fail() { echo "install check: $*" >&2; exit 1; }

pc="$(find "$prefix" -name qxnetsdk.pc)"
[ -n "$pc" ] || fail "no qxnetsdk.pc under the prefix"
libdir="$(dirname "$(dirname "$pc")")"
libdir_rel="${libdir#"$prefix"/}"
pkgconf() { PKG_CONFIG_LIBDIR="$(dirname "$pc")" pkg-config "$@"; }
version="$(pkgconf --modversion qxnetsdk)"
major="${version%%.*}"

# Every installed file is one of these; the headers are exactly the public ones.
unexpected="$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | grep -Ev \
  "^(${libdir_rel}/(libqxnetsdk\.so(\.${major}|\.${version})?|pkgconfig/qxnetsdk\.pc|cmake/QxNetSdk/QxNetSdk[A-Za-z-]*\.cmake)|include/qxnetsdk\.h|include/qxnetsdk/.*\.h|bin/qxnetsdk-example-host|share/doc/qxnetsdk/examples/(CMakeLists\.txt|example_host\.c))$" || true)"
[ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"
diff <(cd include && find . -type f | sort) <(cd "$prefix/include" && find . -type f | sort) \
  || fail "the installed headers differ from include/"
cmp -s include/qxnetsdk.h "$prefix/include/qxnetsdk.h" || fail "include/qxnetsdk.h installed changed"

lib="$libdir/libqxnetsdk.so"
[ "$(readlink "$lib")" = "libqxnetsdk.so.$major" ] || fail "libqxnetsdk.so does not link to libqxnetsdk.so.$major"
[ "$(readlink "$lib.$major")" = "libqxnetsdk.so.$version" ] || fail "libqxnetsdk.so.$major does not link to libqxnetsdk.so.$version"
[ -f "$lib.$version" ] && [ ! -L "$lib.$version" ] || fail "libqxnetsdk.so.$version is not the library file"
soname="$(readelf -d "$lib.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
[ "$soname" = "libqxnetsdk.so.$major" ] || fail "soname is '$soname', not libqxnetsdk.so.$major"
exports="$(nm -D --defined-only -C "$lib.$version" | cut -d' ' -f3-)"
echo "$exports" | grep -q '^QX_NETSDK_IPC_Init$' || fail "QX_NETSDK_IPC_Init is not exported"
leaked="$(echo "$exports" | grep -Ev '^(QX_NETSDK_[A-Za-z0-9_]+|G7(11|26)::.*|typeinfo (name )?for G7(11|26)|vtable for G726)$' || true)"
[ -z "$leaked" ] || fail "symbols exported besides the interface: $leaked"

# The C++ part of the public header (the G711/G726 classes) compiles from the prefix alone.
printf '#include <qxnetsdk.h>\nint main() { G711 codec; (void)codec; return 0; }\n' >"$work/cxx_check.cpp"
c++ -std=c++17 -Wall -Wextra -Werror -o "$work/cxx_check" "$work/cxx_check.cpp" $(pkgconf --cflags --libs qxnetsdk)

examples="$prefix/share/doc/qxnetsdk/examples"

# The host a developer links by hand with pkg-config.
mkdir "$work/pkg-config"
cc -Wall -Wextra -Werror -o "$work/pkg-config/qxnetsdk-example-host" "$examples/example_host.c" \
  $(pkgconf --cflags --libs qxnetsdk) -lm

# The host built by CMake from the installed example project, finding the package in the prefix only.
cmake -S "$examples" -B "$work/find_package" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null
found="$(sed -n 's/^QxNetSdk_DIR:PATH=//p' "$work/find_package/CMakeCache.txt")"
case "$found" in "$prefix"/*) ;; *) fail "find_package found QxNetSdk in '$found', not in the prefix" ;; esac
cmake --build "$work/find_package" >/dev/null

# Each host must load the installed library, not the one in the build tree.
run_host() {
  local name="$1" host="$2"
  local loaded
  loaded="$(ldd "$host" | sed -n 's/^[[:space:]]*libqxnetsdk\.so\.[0-9]* => \([^ ]*\).*/\1/p')"
  [ "$(readlink -f "$loaded")" = "$(readlink -f "$lib.$version")" ] \
    || fail "$name loads '$loaded', not the installed library"
  echo "=== example host through $name ==="
  bash scripts/with_fake_device.sh "$host" || fail "the example host through $name failed"
}
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
run_host pkg-config "$work/pkg-config/qxnetsdk-example-host"
unset LD_LIBRARY_PATH
run_host find_package "$work/find_package/qxnetsdk-example-host"
run_host "the installed binary" "$prefix/bin/qxnetsdk-example-host"
echo "install check passed: soname $soname, $(echo "$exports" | wc -l) exports, pkg-config and find_package builds ran"
