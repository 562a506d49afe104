#!/usr/bin/env bash
# Makes the Debian package from a built tree and checks it: its control
# fields and files (dpkg-deb), Debian's rules (lintian), its desktop entry
# (desktop-file-validate) and metainfo (appstreamcli), and its maintainer
# scripts, run on a desktop database and icon cache of their own.
# Usage: package.sh [build-dir]   (default: the release build, which must be built)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$("$root/scripts/build.sh" --dir release)}
[[ -f "$dir/CPackConfig.cmake" && -x "$dir/src/app/kestrelvane-desktop" ]] ||
  { echo "package: $dir is not a built tree" >&2; exit 2; }

rm -rf "$dir/package"
cpack --config "$dir/CPackConfig.cmake" -G DEB >/dev/null
debs=("$dir"/package/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { echo "package: cpack made no single .deb" >&2; exit 1; }
deb=${debs[0]}
echo "package: $deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "package: FAILED: $*" >&2; failed=1; }

# ---- control fields
id=$(sed -n 's/^KV_APP_IDENTIFIER:STRING=//p' "$dir/CMakeCache.txt")
version=$("$dir/src/app/kestrelvane-desktop" --version | awk '{ print $NF }')
dpkg-deb --info "$deb"
[[ $(dpkg-deb --field "$deb" Package) == kestrelvane-desktop ]] || fail "package name"
[[ $(dpkg-deb --field "$deb" Version) == "$version" ]] || fail "version is not the program's $version"
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libwebkit2gtk-4.1-0 libgtk-3-0 libsecret-1-0 libcurl4 ca-certificates; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed"
done

# ---- files: exactly the install's
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort >"$scratch/files"
{
  echo ./usr/bin/kestrelvane-desktop
  echo "./usr/share/applications/$id.desktop"
  for size in 16 24 32 48 64 128 256; do echo "./usr/share/icons/hicolor/${size}x${size}/apps/$id.png"; done
  echo "./usr/share/metainfo/$id.metainfo.xml"
} | sort >"$scratch/expected"
diff -u "$scratch/expected" "$scratch/files" || fail "the package's files"

# ---- the files' own checks
dpkg-deb --extract "$deb" "$scratch/tree"
desktop-file-validate "$scratch/tree/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$scratch/tree/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

# ---- Debian's rules. The maker states no licence and keeps no release
# changelog yet, so the copyright file and the changelog cannot be written.
lintian --fail-on error --suppress-tags no-copyright-file,no-changelog "$deb" || fail "lintian"

# ---- maintainer scripts: install, then removal, with /usr/share of their own
dpkg-deb --control "$deb" "$scratch/control"
cat >"$scratch/scripts.sh" <<'EOF'
set -eu
tree=$1 control=$2 id=$3
mount -t tmpfs tmpfs /usr/share
mkdir -p /usr/share/applications /usr/share/icons
cp -r "$tree/usr/share/applications/." /usr/share/applications/
cp -r "$tree/usr/share/icons/hicolor" /usr/share/icons/
"$control/postinst" configure
grep -qx "x-scheme-handler/kestrelvane=$id.desktop;" /usr/share/applications/mimeinfo.cache ||
  { echo "postinst did not list the scheme handler" >&2; exit 1; }
grep -q "$id" /usr/share/icons/hicolor/icon-theme.cache ||
  { echo "postinst did not cache the icons" >&2; exit 1; }
rm "/usr/share/applications/$id.desktop" /usr/share/icons/hicolor/*/apps/"$id.png"
"$control/postrm" remove
! grep -q "x-scheme-handler/kestrelvane=" /usr/share/applications/mimeinfo.cache ||
  { echo "postrm left the scheme handler listed" >&2; exit 1; }
cache=/usr/share/icons/hicolor/icon-theme.cache
if [ -f "$cache" ] && grep -q "$id" "$cache"; then
  echo "postrm left the icons cached" >&2
  exit 1
fi
EOF
unshare --user --map-root-user --mount -- sh "$scratch/scripts.sh" "$scratch/tree" "$scratch/control" "$id" ||
  fail "maintainer scripts"

if [[ $failed -ne 0 ]]; then exit 1; fi
echo "package: all checks passed"
