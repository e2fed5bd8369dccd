#!/bin/sh
# Time and peak memory of "arquedoc convert" on generated text PDFs of 100 and 300
# pages, against "pdftotext -layout" on the same files. Usage: converter_markdown.sh BUILD_DIR
set -eu
build=${1:-build}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
medir() {  # prints "seconds max_rss_kb"
    /usr/bin/time -f "%e %M" -o "$dir/medida" "$@" >/dev/null 2>&1
    cat "$dir/medida"
}
for paginas in 100 300; do
    "$build/bench/bench_converter_markdown" --gerar "$dir/p$paginas.pdf" "$paginas"
    set -- $(medir "$build/arquedoc" convert "$dir/p$paginas.pdf" -o "$dir/md$paginas")
    nosso_s=$1 nosso_kb=$2
    set -- $(medir pdftotext -layout "$dir/p$paginas.pdf" "$dir/p$paginas.txt")
    par_s=$1 par_kb=$2
    echo "$paginas páginas: arquedoc convert ${nosso_s}s ${nosso_kb} KB   pdftotext -layout ${par_s}s ${par_kb} KB   razão $(echo "$nosso_s $par_s" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }')x"
done
