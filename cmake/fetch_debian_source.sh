#!/usr/bin/env bash
# Fetches the source package PACKAGE from this machine's Debian mirrors and
# unpacks its upstream tarball into DEST, which must not exist yet:
#
#   cmake/fetch_debian_source.sh PACKAGE DEST
#
# apt does the download, from the deb-src twins of the machine's own deb
# sources, and checks every file against the signed source index. Its lists
# and cache live in a temporary folder: the machine's apt state, and root,
# are not needed. Debian's packaging patches are not applied: only the
# upstream sources are used.
set -euo pipefail

if [ $# -ne 2 ]; then
  sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
package=$1
dest=$2
if [ -e "$dest" ]; then
  echo "$dest exists already" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sources" "$work/lists/partial" "$work/cache/archives/partial" "$work/download" "$work/unpacked"

shopt -s nullglob
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >>"$work/sources/machine.list"
done
for sources in /etc/apt/sources.list.d/*.sources; do
  sed 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$sources" >"$work/sources/$(basename "$sources")"
done

apt=(apt-get -q
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$work/sources"
  -o "Dir::State::Lists=$work/lists"
  -o "Dir::Cache=$work/cache"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache=")

# A repository that publishes no sources only fails its own index; whether
# the package was found is decided by the download below.
"${apt[@]}" update >"$work/update.log" 2>&1 || true
if ! (cd "$work/download" && "${apt[@]}" source --download-only "$package" >"$work/source.log" 2>&1); then
  cat "$work/update.log" "$work/source.log" >&2
  echo "cannot fetch the Debian source package $package" >&2
  exit 1
fi

tarballs=("$work/download/"*.orig.tar.*)
if [ ${#tarballs[@]} -ne 1 ]; then
  echo "expected one upstream tarball for $package, found ${#tarballs[@]}" >&2
  exit 1
fi
tar -xf "${tarballs[0]}" -C "$work/unpacked" --strip-components=1
mkdir -p "$(dirname "$dest")"
mv "$work/unpacked" "$dest"
echo "$package: $(basename "${tarballs[0]}") unpacked into $dest"
