#!/usr/bin/env bash
# Installs a build tree into a temporary DESTDIR under /usr and checks what
# lands there: the file list, every program's --version, and, when the tools
# are there (scripts/setup installs them), desktop-file-validate,
# appstreamcli, xmllint, man --warnings, and the .zeb file type through
# update-mime-database, update-desktop-database and xdg-mime.
# Usage: install_test.sh BUILD_DIR VERSION GUI(ON|OFF)
set -euo pipefail
build=$1 version=$2 gui=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
have() { command -v "$1" >/dev/null; }

DESTDIR=$root cmake --install "$build" --prefix /usr >"$tmp/install.log" ||
  { cat "$tmp/install.log"; echo "FAIL: cmake --install"; exit 1; }

programs=(zebconv zebtool)
[ "$gui" = ON ] && programs+=(zebview pinswap)
expected=()
for p in "${programs[@]}"; do
  expected+=("/usr/bin/$p" "/usr/share/man/man1/$p.1.gz")
done
expected+=(/usr/share/doc/zebtools/changelog.gz /usr/share/doc/zebtools/copyright)
if [ "$gui" = ON ]; then
  for id in io.github.zebtools.zebview io.github.zebtools.pinswap; do
    expected+=("/usr/share/applications/$id.desktop" "/usr/share/metainfo/$id.metainfo.xml"
               "/usr/share/icons/hicolor/scalable/apps/$id.svg")
    for s in 16 24 32 48 64 128 256; do
      expected+=("/usr/share/icons/hicolor/${s}x$s/apps/$id.png")
    done
  done
  expected+=(/usr/share/mime/packages/io.github.zebtools.zeb.xml)
fi
printf '%s\n' "${expected[@]}" | sort >"$tmp/expected"
(cd "$root" && find . ! -type d | sed 's/^\.//' | sort) >"$tmp/installed"
if ! diff -u "$tmp/expected" "$tmp/installed"; then
  fail "installed files differ from the list (- missing, + unexpected)"
fi

for p in "${programs[@]}"; do
  got=$("$root/usr/bin/$p" --version 2>&1) || fail "$p --version exits with $?"
  [ "$got" = "$p $version" ] || fail "$p --version says '$got', not '$p $version'"
done

if have man; then
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings $(basename "$page"): $warnings"
  done
else
  echo "skipped: man"
fi

if [ "$gui" = ON ]; then
  if have desktop-file-validate; then
    for f in "$root"/usr/share/applications/*.desktop; do
      out=$(desktop-file-validate "$f" 2>&1) || fail "desktop-file-validate $(basename "$f") failed"
      [ -z "$out" ] || fail "desktop-file-validate $(basename "$f"): $out"
    done
  else
    echo "skipped: desktop-file-validate"
  fi
  if have appstreamcli; then
    for f in "$root"/usr/share/metainfo/*.xml; do
      out=$(appstreamcli validate --no-net "$f" 2>&1) || fail "appstreamcli validate $(basename "$f"): $out"
      if grep -qE '^[EWIP]: ' <<<"$out"; then
        fail "appstreamcli validate $(basename "$f"): $out"
      fi
    done
  else
    echo "skipped: appstreamcli"
  fi
  if have xmllint; then
    for f in "$root"/usr/share/mime/packages/*.xml "$root"/usr/share/metainfo/*.xml; do
      xmllint --noout "$f" || fail "xmllint $(basename "$f")"
    done
  else
    echo "skipped: xmllint"
  fi
  # The file type as a desktop sees it, with only the installed tree to look in.
  if have update-mime-database && have update-desktop-database && have xdg-mime; then
    share=$root/usr/share
    export XDG_DATA_DIRS=$share XDG_DATA_HOME=$tmp/home/data XDG_CONFIG_HOME=$tmp/home/config \
      XDG_CONFIG_DIRS=$tmp/home/config
    unset XDG_CURRENT_DESKTOP KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID DESKTOP_SESSION
    update-mime-database "$share/mime" || fail "update-mime-database"
    update-desktop-database "$share/applications" || fail "update-desktop-database"
    : >"$tmp/movie.zeb"
    type=$(xdg-mime query filetype "$tmp/movie.zeb" 2>&1)
    [ "$type" = video/x-zeb ] || fail "xdg-mime query filetype movie.zeb: '$type', not video/x-zeb"
    app=$(xdg-mime query default video/x-zeb 2>&1)
    [ "$app" = io.github.zebtools.zebview.desktop ] ||
      fail "xdg-mime query default video/x-zeb: '$app', not io.github.zebtools.zebview.desktop"
  else
    echo "skipped: the .zeb file type (update-mime-database, update-desktop-database, xdg-mime)"
  fi
fi

[ $failures -eq 0 ] && echo "installed and checked: ${#expected[@]} files"
exit $((failures > 0))
