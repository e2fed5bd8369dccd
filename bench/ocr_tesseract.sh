#!/bin/bash
# OCR of a generated 100-page 300 dpi scan, side by side in one run with bare
# Tesseract: one single-threaded engine per page, the pages already as JPEGs (the
# scan's own pictures, which is what the program hands the engine too), as many at
# a time as there are cores. Prints both times and the ratio.
#
# usage: bench/ocr_tesseract.sh [BUILD_DIR] [PAGES] [RUNS]
#   ARQUEDOC=path/to/another/arquedoc measures that program instead.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
build=$(readlink -f "${1:-$aqui/../build}")
paginas=${2:-100}
vezes=${3:-1}
arquedoc=${ARQUEDOC:-$build/arquedoc}
nucleos=$(nproc)
[ -x "$arquedoc" ] || { echo "programa não encontrado: $arquedoc" >&2; exit 2; }
command -v tesseract >/dev/null && command -v pdfimages >/dev/null || { echo "rode scripts/setup" >&2; exit 2; }
trab=$(mktemp -d)
trap 'rm -rf "$trab"' EXIT
export OMP_THREAD_LIMIT=1

echo "== Gerando $paginas página(s) digitalizadas a 300 dpi"
python3 "$aqui/gerar_digitalizado.py" "$trab/scan" "$paginas" 300
entrada=$trab/scan/digitalizado.pdf
mkdir -p "$trab/jpg"
pdfimages -j "$entrada" "$trab/jpg/p"
echo "entrada: $(( $(stat -c %s "$entrada") / 1024 )) KB, $(ls "$trab/jpg" | wc -l) JPEG(s), $nucleos núcleos"

agora() { date +%s.%N; }
nosso=() par=()
for i in $(seq "$vezes"); do
    t0=$(agora)
    "$arquedoc" run ocr "$entrada" -o "$trab/nosso.pdf" > /dev/null 2>&1
    t1=$(agora)
    rm -rf "$trab/out" && mkdir "$trab/out"
    ls "$trab/jpg" | xargs -P "$nucleos" -I{} tesseract "$trab/jpg/{}" "$trab/out/{}" -l por pdf > /dev/null 2>&1
    t2=$(agora)
    nosso+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
    par+=("$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a }')")
done
mediana() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
tn=$(mediana "${nosso[@]}")
tp=$(mediana "${par[@]}")
printf '%-44s %7.2f s\n' "arquedoc run ocr" "$tn"
printf '%-44s %7.2f s\n' "tesseract por página, $nucleos de cada vez" "$tp"
awk -v a="$tn" -v b="$tp" 'BEGIN { printf "razão arquedoc/tesseract: %.2f (meta <= 1.10)\n", a / b }'
