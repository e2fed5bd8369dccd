#!/bin/sh
# "sped_ler" end to end (reading, structure check and the workbook, through the command
# line) on a generated 500 MB EFD file, against `wc -l` on the same file, warm cache;
# and the reading and check alone (no workbook), as a program of its own.
# Each side runs three times; the best time counts. Goal: at most 3x `wc -l`.
# Usage: bench/sped_ler_wc.sh BUILD_DIR [--manter]
set -eu
build=$(cd "$1" && pwd)
dados="$build/bench/dados_fiscal_sped"
arquivo="$dados/efd_500mb.txt"
# The benchmark program writes the file (and keeps it with --manter).
"$build/bench/bench_fiscal_sped" --manter --benchmark_filter=nada >/dev/null 2>&1
saida=$(mktemp -d)
trap 'rm -rf "$saida"' EXIT
cat "$arquivo" >/dev/null

agora() { date +%s%N; }
melhor_wc=0
melhor_sped=0
melhor_leitura=0
for i in 1 2 3; do
    t0=$(agora); "$build/bench/bench_fiscal_sped" --manter --so-ler >/dev/null; t1=$(agora)
    d=$((t1 - t0)); if [ "$melhor_leitura" -eq 0 ] || [ "$d" -lt "$melhor_leitura" ]; then melhor_leitura=$d; fi
    t0=$(agora); wc -l "$arquivo" >/dev/null; t1=$(agora)
    d=$((t1 - t0)); if [ "$melhor_wc" -eq 0 ] || [ "$d" -lt "$melhor_wc" ]; then melhor_wc=$d; fi
    t0=$(agora)
    QT_QPA_PLATFORM=offscreen "$build/arquedoc" run sped_ler "$arquivo" -o "$saida/sped_$i.xlsx" >/dev/null
    t1=$(agora)
    d=$((t1 - t0)); if [ "$melhor_sped" -eq 0 ] || [ "$d" -lt "$melhor_sped" ]; then melhor_sped=$d; fi
done
tamanho=$(du -m "$arquivo" | cut -f1)
awk -v w="$melhor_wc" -v s="$melhor_sped" -v l="$melhor_leitura" -v m="$tamanho" 'BEGIN {
    printf "arquivo: %d MB\nwc -l:    %.3f s\nsped_ler: %.3f s (planilha incluída)   razão: %.2fx (meta: até 3x)\n",
           m, w / 1e9, s / 1e9, s / w
    printf "leitura e conferência, sem a planilha: %.3f s   razão: %.2fx\n", l / 1e9, l / w }'
if [ "${2:-}" != "--manter" ]; then rm -rf "$dados"; fi
