#!/bin/sh
# processo_md on a generated 2,000-page scanned case file (court frames read with OCR
# noise, side stamps read backwards, signature notices, counters, folio stamps): the
# time on 4 cores and on 1, and the outputs of both compared byte for byte.
# Usage: processo_md.sh BUILD_DIR [PAGINAS]
set -eu
build=${1:-build}
paginas=${2:-2000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bench/bench_processo_md" --gerar "$dir/autos.pdf" "$paginas"
medir() {  # cores, then the command; prints seconds and peak KB
    nucleos=$1
    shift
    /usr/bin/time -f "%e %M" -o "$dir/medida" taskset -c "$nucleos" "$@" >/dev/null 2>&1
    cat "$dir/medida"
}
set -- $(medir 0-3 "$build/arquedoc" run processo_md "$dir/autos.pdf")
quatro_s=$1 quatro_kb=$2
mv "$dir/autos - markdown" "$dir/quatro"
set -- $(medir 0 "$build/arquedoc" run processo_md "$dir/autos.pdf")
um_s=$1 um_kb=$2
if diff -r "$dir/quatro" "$dir/autos - markdown" >/dev/null; then igual="idênticas"; else igual="DIFERENTES"; fi
echo "$paginas páginas: 4 núcleos ${quatro_s}s ${quatro_kb} KB   1 núcleo ${um_s}s ${um_kb} KB   saídas $igual   ($(ls "$dir/quatro" | wc -l) arquivos)"
[ "$igual" = "idênticas" ]
