#!/bin/bash
# The optimizer on a generated 100-page 200 dpi scan, side by side in one run with
#  - its floor: every page redrawn once, with the same libraries, at the step the
#    optimizer chose (bench_redesenho), and
#  - Ghostscript's /ebook (TJSP) and /screen (PJe) presets, which do not aim at a size.
# Runs alternate; medians of time and peak memory, and the ratios, are printed. The
# optimizer's output must be byte for byte the floor's output at the same step.
#
# usage: bench/otimizar_comparado.sh [BUILD_DIR] [PAGES] [RUNS]
#   ARQUEDOC=path/to/another/arquedoc measures that program against the same floor.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
build=$(readlink -f "${1:-$aqui/../build}")
paginas=${2:-100}
vezes=${3:-5}
arquedoc=${ARQUEDOC:-$build/arquedoc}
redesenho=$build/bench/bench_redesenho
[ -x "$arquedoc" ] && [ -x "$redesenho" ] || { echo "compile arquedoc e bench_redesenho em $build" >&2; exit 2; }
command -v gs >/dev/null || { echo "ghostscript não instalado (scripts/setup)" >&2; exit 2; }
trab=$(mktemp -d)
trap 'rm -rf "$trab"' EXIT

echo "== Gerando $paginas página(s) digitalizadas a 200 dpi"
python3 "$aqui/gerar_digitalizado.py" "$trab/scan" "$paginas" 200
entrada=$trab/scan/digitalizado.pdf
echo "entrada: $(( $(stat -c %s "$entrada") / 1024 )) KB, $(nproc) núcleos"

# medir ARQUIVO_DE_TEMPOS comando...: appends "seconds kilobytes".
medir() {
    local destino=$1
    shift
    /usr/bin/time -f "%e %M" -o "$trab/t" "$@" > "$trab/saida" 2> /dev/null
    cat "$trab/t" >> "$destino"
}
mediana() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

comparar() {
    local perfil=$1 preset=$2
    rm -f "$trab"/nosso "$trab"/piso "$trab"/gs
    # The step the optimizer takes, from its summary line.
    "$arquedoc" run otimizar --opt "perfil=$perfil" "$entrada" -o "$trab/nosso.pdf" > "$trab/resumo" 2> /dev/null
    local dpi q
    dpi=$(sed -n 's/.*   ·   \([0-9]*\) dpi, qualidade \([0-9]*\)$/\1/p' "$trab/resumo")
    q=$(sed -n 's/.*   ·   \([0-9]*\) dpi, qualidade \([0-9]*\)$/\2/p' "$trab/resumo")
    [ -n "$dpi" ] || { echo "o otimizador não redesenhou: $(cat "$trab/resumo")" >&2; return 1; }
    for i in $(seq "$vezes"); do
        medir "$trab/nosso" "$arquedoc" run otimizar --opt "perfil=$perfil" "$entrada" -o "$trab/nosso.pdf"
        medir "$trab/piso" "$redesenho" "$entrada" "$trab/piso.pdf" "$dpi" "$q"
        medir "$trab/gs" gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite "-dPDFSETTINGS=/$preset" \
            -sOutputFile="$trab/gs.pdf" "$entrada"
    done
    local tn tp tg mn mp mg
    tn=$(cut -d' ' -f1 "$trab/nosso" | mediana); mn=$(cut -d' ' -f2 "$trab/nosso" | mediana)
    tp=$(cut -d' ' -f1 "$trab/piso" | mediana); mp=$(cut -d' ' -f2 "$trab/piso" | mediana)
    tg=$(cut -d' ' -f1 "$trab/gs" | mediana); mg=$(cut -d' ' -f2 "$trab/gs" | mediana)
    echo "== $perfil: passo escolhido $dpi dpi, qualidade $q ($vezes execuções alternadas, medianas)"
    printf '  %-34s %6.2f s %6d MB %9d KB\n' "arquedoc run otimizar" "$tn" $((${mn%.*} / 1024)) $(( $(stat -c %s "$trab/nosso.pdf") / 1024 ))
    printf '  %-34s %6.2f s %6d MB %9d KB\n' "um redesenho a $dpi dpi, q$q" "$tp" $((${mp%.*} / 1024)) $(( $(stat -c %s "$trab/piso.pdf") / 1024 ))
    printf '  %-34s %6.2f s %6d MB %9d KB\n' "gs /$preset" "$tg" $((${mg%.*} / 1024)) $(( $(stat -c %s "$trab/gs.pdf") / 1024 ))
    awk -v n="$tn" -v p="$tp" -v g="$tg" 'BEGIN {
        printf "  razão arquedoc/redesenho: %.2f (meta <= 1.5)   arquedoc/gs: %.2f\n", n / p, n / g }'
    if cmp -s "$trab/nosso.pdf" "$trab/piso.pdf"; then echo "  saída idêntica ao redesenho do mesmo passo"
    else echo "  AVISO: a saída difere do redesenho do mesmo passo"; fi
}

comparar "TJSP / e-SAJ" ebook
comparar "PJe (geral)" screen
