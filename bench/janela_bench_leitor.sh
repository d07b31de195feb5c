#!/bin/bash
# janela_bench on a display of its own (Xvfb, the xcb platform), RUNS times with a screen reader
# listening and RUNS times without: a session D-Bus with the accessibility bus and registry, and
# tests/peers/leitor_de_tela.py registered for object, window and focus events; Qt publishes its
# accessibility tree (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1). One janela_bench line per run, each
# after "leitor" or "sem leitor".
#
# usage: bench/janela_bench_leitor.sh BIN_DIR [--runs N] [janela_bench arguments]
set -euo pipefail

AQUI="$(cd "$(dirname "$0")" && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 BIN_DIR [--runs N] [janela_bench arguments]" >&2; exit 2; }
BIN="$(cd "$1" && pwd)"; shift
RUNS=5
if [ "${1:-}" = "--runs" ]; then RUNS="$2"; shift 2; fi
BENCH="$BIN/janela_bench"
[ -x "$BENCH" ] || { echo "no $BENCH" >&2; exit 2; }
for p in Xvfb dbus-run-session; do command -v "$p" >/dev/null || { echo "$p is not installed" >&2; exit 2; }; done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "python3-pyatspi is not installed" >&2; exit 2; }

# A display number no other job uses, held by our Xvfb (its lock file names it).
WORK="$(mktemp -d)"
XVFB=""
limpar() {
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null && wait "$XVFB" 2>/dev/null || true
  rm -rf "$WORK"
}
trap limpar EXIT
for tentativa in $(seq 30); do
  n=$(( 300 + ($$ * 7 + tentativa * 131) % 3000 ))
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1366x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  XVFB=$!
  for _ in $(seq 50); do
    [ "$(cat "/tmp/.X$n-lock" 2>/dev/null | tr -d ' ')" = "$XVFB" ] && [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  if [ "$(cat "/tmp/.X$n-lock" 2>/dev/null | tr -d ' ')" = "$XVFB" ]; then export DISPLAY=":$n"; break; fi
  kill "$XVFB" 2>/dev/null || true; XVFB=""
done
[ -n "$XVFB" ] || { echo "no free X display" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb
for _ in $(seq "$RUNS"); do
  echo -n "sem leitor "
  "$BENCH" "$@" 2>/dev/null
done

# With the reader: everything inside one session bus, which starts the accessibility bus and
# its registry when the listener asks for them.
RUNS="$RUNS" BENCH="$BENCH" OUVINTE="$AQUI/../tests/peers/leitor_de_tela.py" WORK="$WORK" \
dbus-run-session -- bash -c '
  set -euo pipefail
  /usr/bin/python3 "$OUVINTE" >"$WORK/ouvinte.log" 2>&1 &
  OUV=$!
  for _ in $(seq 100); do grep -q pronto "$WORK/ouvinte.log" && break; sleep 0.1; done
  grep -q pronto "$WORK/ouvinte.log" || { echo "the listener did not register" >&2; cat "$WORK/ouvinte.log" >&2; exit 1; }
  for _ in $(seq "$RUNS"); do
    echo -n "leitor "
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$BENCH" "$@" 2>/dev/null
  done
  kill -TERM "$OUV"; wait "$OUV" || true
  grep eventos "$WORK/ouvinte.log" >&2 || true
' bash "$@" 2>&1 | grep -v -e '^dbus-daemon' -e 'SpiRegistry daemon'
