#!/usr/bin/env bash
# The Wine of a test run. `start` makes the prefix that WINEPREFIX names, where it is not there
# yet, and starts a wineserver for it that stays up, so that each program of the run starts
# without starting Wine's services anew; `stop` ends that wineserver and what runs under it.
# Usage: wine_server.sh start|stop WINE
set -u
what=$1 wine=$2
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=wineserver
: "${WINEPREFIX:?WINEPREFIX names the prefix}"
case $what in
  start)
    mkdir -p "$WINEPREFIX"
    # Its daemons get none of the descriptors of ctest, which would wait for them to close.
    "$server" -p </dev/null >/dev/null 2>&1
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      start=$SECONDS
      "$wine" wineboot -i </dev/null >"$WINEPREFIX.log" 2>&1 || {
        echo "wineboot failed:"
        cat "$WINEPREFIX.log"
        exit 1
      }
      echo "Wine prefix made in $((SECONDS - start)) s: $WINEPREFIX"
    fi
    "$wine" cmd /c exit 3 </dev/null >/dev/null 2>&1
    rc=$?
    [ $rc -eq 3 ] || { echo "a program under Wine exits $rc, not 3"; exit 1; }
    echo "wineserver up for $WINEPREFIX"
    ;;
  stop)
    "$server" -k 2>/dev/null
    echo "wineserver ended"
    ;;
esac
