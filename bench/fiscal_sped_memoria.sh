#!/bin/sh
# Peak resident memory of reading and checking the 500 MB SPED file, beside its size.
# Usage: bench/fiscal_sped_memoria.sh BUILD_DIR
set -eu
programa="$1/bench/bench_fiscal_sped"
"$programa" --manter --benchmark_filter=nada >/dev/null 2>&1
/usr/bin/time -v "$programa" --manter --so-ler 2>tempo.txt
pico=$(sed -n 's/.*Maximum resident set size (kbytes): //p' tempo.txt)
tamanho=$(du -k "$1/bench/dados_fiscal_sped/efd_500mb.txt" | cut -f1)
echo "memória máxima: $((pico / 1024)) MB; arquivo: $((tamanho / 1024)) MB (limite: o tamanho do arquivo)"
rm -f tempo.txt
rm -rf "$1/bench/dados_fiscal_sped"
