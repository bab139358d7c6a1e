#!/usr/bin/env bash
# The manual page formats without a single groff warning and renders through man, with its
# synopsis (by default that of mml2voz: "mml2voz file [").
# Usage: man_check.sh PAGE [SYNOPSIS]
set -u
page=$1 synopsis=${2:-mml2voz file [}
command -v groff >/dev/null || { echo "groff is missing: skipped"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0

if ! groff -ww -z -man "$page" 2>"$out/groff" || [ -s "$out/groff" ]; then
  echo "FAIL groff -ww -z -man:"
  cat "$out/groff"
  failed=1
fi

if command -v man >/dev/null; then
  MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$page" >"$out/man" 2>"$out/man.err"
  rc=$?
  if [ $rc -ne 0 ] || [ -s "$out/man.err" ] || ! grep -q '^SYNOPSIS' "$out/man" ||
    ! grep -qF "$synopsis" "$out/man"; then
    echo "FAIL man -l (exit $rc):"
    cat "$out/man.err"
    head -n 20 "$out/man"
    failed=1
  fi
else
  echo "man is missing: only groff checked"
fi
[ $failed -eq 0 ] && echo "manual page: clean"
exit $failed
