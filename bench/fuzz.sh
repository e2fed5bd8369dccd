#!/bin/sh
# Runs every fuzz target for N minutes (default 1) under ASan/UBSan with the
# driver's simple mutator, over seeds built in code by the targets themselves.
# A crash or a hang is kept as a small file under tests/fuzz/regressoes/<target>/,
# which ctest replays in a build with -DARQUEDOC_FUZZ=ON.
#   bench/fuzz.sh [minutes] [target...]
set -u
raiz=$(cd "$(dirname "$0")/.." && pwd)
minutos=${1:-1}
[ $# -gt 0 ] && shift
alvos=${*:-"sped xml_fiscal zip markdown pdf_markdown conversor whatsapp extrato"}
build="$raiz/build/fuzz"
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARQUEDOC_SANITIZE=ON \
  -DARQUEDOC_FUZZ=ON -DARQUEDOC_TESTS=OFF -DARQUEDOC_BENCH=OFF >/dev/null || exit 1
cmake --build "$build" -j"${JOBS:-6}" || exit 1

export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
trabalho=$(mktemp -d)
trap 'rm -rf "$trabalho"' EXIT
achados=0
for alvo in $alvos; do
  prog="$build/tests/fuzz/fuzz_$alvo"
  corpus="$trabalho/$alvo/corpus"
  saida="$trabalho/$alvo/achados"
  mkdir -p "$corpus" "$saida"
  "$prog" --sementes "$corpus" || exit 1
  cp "$raiz/tests/fuzz/regressoes/$alvo/"* "$corpus/" 2>/dev/null
  fim=$(( $(date +%s) + minutos * 60 ))
  execucoes=0
  while [ "$(date +%s)" -lt "$fim" ]; do
    resta=$(( fim - $(date +%s) ))
    [ "$resta" -gt 0 ] || break
    "$prog" --mutar "$corpus" "$saida" "$resta" 2>"$saida/log"
    codigo=$?
    [ "$codigo" -eq 0 ] && continue
    [ -f "$saida/.atual" ] || continue
    tipo=falha; [ "$codigo" -eq 77 ] && tipo=travamento
    nome="$tipo-$(sha1sum "$saida/.atual" | cut -c1-12)"
    cp "$saida/.atual" "$raiz/tests/fuzz/regressoes/$alvo/$nome"
    cp "$saida/.atual" "$corpus/$nome"
    echo "$alvo: $tipo -> tests/fuzz/regressoes/$alvo/$nome"
    grep -m3 -E "ERROR|runtime error|TRAVOU" "$saida/log"
    achados=$((achados + 1))
  done
  echo "$alvo: $(grep -ho '[0-9]* execuções' "$saida/log" | head -1) na última rodada"
done
echo "$achados achado(s)"
