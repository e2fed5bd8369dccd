#!/bin/sh
# "sped_ler" end to end (reading, structure check and the workbook, through the command
# line) on a generated 500 MB EFD file, against `wc -l` on the same file, warm cache;
# the reading and check alone (no workbook), as a program of its own; and the three
# stages timed apart inside one process.
# The sides run in turn, five times each; the medians count. Goal: at most 3x `wc -l`.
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
for i in 1 2 3 4 5; do
    t0=$(agora); "$build/bench/bench_fiscal_sped" --manter --so-ler >/dev/null; t1=$(agora)
    echo "leitura $((t1 - t0))" >>"$saida/tempos"
    t0=$(agora); wc -l "$arquivo" >/dev/null; t1=$(agora)
    echo "wc $((t1 - t0))" >>"$saida/tempos"
    t0=$(agora)
    QT_QPA_PLATFORM=offscreen "$build/arquedoc" run sped_ler "$arquivo" -o "$saida/sped.xlsx" >/dev/null 2>&1
    t1=$(agora)
    echo "sped $((t1 - t0))" >>"$saida/tempos"
done
mediana() { sed -n "s/^$1 //p" "$saida/tempos" | sort -n | sed -n 3p; }
tamanho=$(du -m "$arquivo" | cut -f1)
awk -v w="$(mediana wc)" -v s="$(mediana sped)" -v l="$(mediana leitura)" -v m="$tamanho" 'BEGIN {
    printf "arquivo: %d MB (medianas de 5)\nwc -l:    %.3f s\nsped_ler: %.3f s (planilha incluída)   razão: %.2fx (meta: até 3x)\n",
           m, w / 1e9, s / 1e9, s / w
    printf "leitura e conferência, sem a planilha: %.3f s   razão: %.2fx\n", l / 1e9, l / w }'
"$build/bench/bench_fiscal_sped" --manter --fases "$saida/fases.xlsx"
uptime
if [ "${2:-}" != "--manter" ]; then rm -rf "$dados"; fi
