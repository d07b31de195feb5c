#!/bin/bash
# Times our backup engine against "lftp mirror" (one transfer at a time) on the same
# controller-like tree, served by pyftpdlib on loopback, in one run:
#   - one robot: our wall time and lftp's, and the ratio;
#   - four robots on four addresses at --concurrent 4 against one robot's time;
#   - peak memory (maximum resident set) of one robot, and with --giant of one robot whose
#     tree holds a 1 GiB file.
#
# usage: bench/comparar_lftp.sh BIN_DIR [--giant] [--runs N] [--keep]
#   BIN_DIR: the build's bin folder (holds backup_bench and i18n/)
set -euo pipefail

AQUI="$(cd "$(dirname "$0")" && pwd)"
PY=/usr/bin/python3
SERVIDOR="$AQUI/../tests/peers/ftp_servidor.py"

[ $# -ge 1 ] || { echo "usage: $0 BIN_DIR [--giant] [--runs N] [--keep]" >&2; exit 2; }
BIN="$(cd "$1" && pwd)"; shift
GIANT=0; RUNS=3; KEEP=0
while [ $# -gt 0 ]; do
  case "$1" in
    --giant) GIANT=1 ;;
    --runs) RUNS="$2"; shift ;;
    --keep) KEEP=1 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
BENCH="$BIN/backup_bench"
[ -x "$BENCH" ] || { echo "no $BENCH" >&2; exit 2; }
command -v lftp >/dev/null || { echo "lftp is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 2; }

WORK="$(mktemp -d)"
PIDS=()
limpar() {
  for fd in "${FDS[@]:-}"; do [ -n "$fd" ] && eval "exec ${fd}>&-" || true; done
  for p in "${PIDS[@]:-}"; do [ -n "$p" ] && wait "$p" 2>/dev/null || true; done
  if [ "$KEEP" = 1 ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
FDS=()
trap limpar EXIT

agora() { date +%s.%N; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, p, " - "); if (length(p) > 1) a = p[1] - p[2]; printf "%.6f", a / b }'; }
mediana() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# A server per fake robot; it lives while the script holds its stdin open.
iniciar_servidor() {  # endereco raiz -> sets PORTA
  local end="$1" raiz="$2" fifo="$WORK/fifo.$1" saida="$WORK/porta.$1"
  mkfifo "$fifo"
  "$PY" "$SERVIDOR" --endereco "$end" --porta 0 --raiz "$raiz" --usuario yq --senha yq --pasv 10000-19999 \
    <"$fifo" >"$saida" 2>"$WORK/servidor.$end.log" &
  PIDS+=($!)
  local fd
  exec {fd}>"$fifo"
  FDS+=("$fd")
  for _ in $(seq 100); do
    grep -q '^PORT ' "$saida" 2>/dev/null && break
    sleep 0.1
  done
  PORTA="$(awk '/^PORT /{print $2}' "$saida")"
  [ -n "$PORTA" ] || { echo "server on $end did not start" >&2; cat "$WORK/servidor.$end.log" >&2; exit 1; }
}

# Runs a command under /usr/bin/time -v; prints "seconds maxrss_kib".
medir() {
  local rel="$WORK/time.$RANDOM"
  local t0 t1
  t0="$(agora)"
  /usr/bin/time -v -o "$rel" "$@" >"$WORK/ultima.out" 2>"$WORK/ultima.err" || {
    echo "failed: $*" >&2; cat "$WORK/ultima.out" "$WORK/ultima.err" >&2; exit 1; }
  t1="$(agora)"
  local rss
  rss="$(awk -F': ' '/Maximum resident set size/{print $2}' "$rel")"
  echo "$(div "$t1 - $t0" 1) $rss"
}

nosso() {  # dest concurrent robot...
  local dest="$1" n="$2"; shift 2
  rm -rf "$dest"
  medir "$BENCH" --dest "$dest" --concurrent "$n" --timeout 60 "$@"
}

lftp_mirror() {  # dest host porta
  local dest="$1" host="$2" porta="$3"
  rm -rf "$dest"
  medir lftp -u yq,yq -p "$porta" -e \
    "set net:max-retries 1; set net:timeout 60; set ftp:passive-mode on; mirror --parallel=1 / $dest; quit" \
    "$host"
}

echo "== building the tree"
"$PY" "$AQUI/gerar_arvore.py" "$WORK/arvore"
if [ "$GIANT" = 1 ]; then
  echo "== building the tree with a 1 GiB file"
  "$PY" "$AQUI/gerar_arvore.py" "$WORK/arvore_gigante" --giant
fi

declare -a END=(127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5)
declare -a PORT=()
for e in "${END[@]}"; do
  iniciar_servidor "$e" "$WORK/arvore"
  PORT+=("$PORTA")
done

echo "== one robot, ours against lftp mirror ($RUNS runs each, alternating)"
: >"$WORK/nosso1"; : >"$WORK/lftp1"; : >"$WORK/rss1"
for i in $(seq "$RUNS"); do
  read -r s r < <(nosso "$WORK/d_nosso" 1 "127.0.0.2:${PORT[0]}")
  echo "$s" >>"$WORK/nosso1"; echo "$r" >>"$WORK/rss1"
  run="$(find "$WORK/d_nosso/bench/r1" -mindepth 1 -maxdepth 1 -type d | head -1)"
  diff -r "$WORK/arvore" "$run" >/dev/null || { echo "our copy differs from the tree" >&2; exit 1; }
  read -r s _ < <(lftp_mirror "$WORK/d_lftp" 127.0.0.2 "${PORT[0]}")
  echo "$s" >>"$WORK/lftp1"
  diff -r "$WORK/arvore" "$WORK/d_lftp" >/dev/null || { echo "lftp's copy differs from the tree" >&2; exit 1; }
done
N1="$(mediana <"$WORK/nosso1")"; L1="$(mediana <"$WORK/lftp1")"; R1="$(mediana <"$WORK/rss1")"

echo "== four robots at --concurrent 4"
: >"$WORK/nosso4"; : >"$WORK/rss4"
for i in $(seq "$RUNS"); do
  read -r s r < <(nosso "$WORK/d_nosso4" 4 "127.0.0.2:${PORT[0]}" "127.0.0.3:${PORT[1]}" \
                        "127.0.0.4:${PORT[2]}" "127.0.0.5:${PORT[3]}")
  echo "$s" >>"$WORK/nosso4"; echo "$r" >>"$WORK/rss4"
done
N4="$(mediana <"$WORK/nosso4")"; R4="$(mediana <"$WORK/rss4")"
tail -1 "$WORK/ultima.out"

if [ "$GIANT" = 1 ]; then
  echo "== one robot with a 1 GiB file"
  iniciar_servidor 127.0.0.6 "$WORK/arvore_gigante"
  PG="$PORTA"
  read -r SG RG < <(nosso "$WORK/d_gigante" 1 "127.0.0.6:$PG")
  tail -1 "$WORK/ultima.out"
  read -r LG RLG < <(lftp_mirror "$WORK/d_lftp_g" 127.0.0.6 "$PG")
  rm -rf "$WORK/d_gigante" "$WORK/d_lftp_g"
fi

echo
echo "tree: $(find "$WORK/arvore" -type f | wc -l) files, $(du -sb "$WORK/arvore" | cut -f1) bytes, $(find "$WORK/arvore" -mindepth 1 -type d | wc -l) folders"
printf 'one robot:    ours %.3f s   lftp %.3f s   ratio ours/lftp %.3f   (target <= 1)\n' "$N1" "$L1" "$(div "$N1" "$L1")"
printf 'four robots:  %.3f s at --concurrent 4   ratio four/one %.3f   (target <= 1.3)\n' "$N4" "$(div "$N4" "$N1")"
printf 'peak memory:  one robot %s KiB   four robots %s KiB\n' "$R1" "$R4"
if [ "$GIANT" = 1 ]; then
  printf '1 GiB file:   ours %.3f s, peak %s KiB (flat when close to one robot'"'"'s %s KiB)   lftp %.3f s, peak %s KiB\n' "$SG" "$RG" "$R1" "$LG" "$RLG"
fi
