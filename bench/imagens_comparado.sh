#!/bin/bash
# The image report on N generated 12 MP photos (default 200), side by side in one run with
#  - img2pdf, which embeds the JPEGs as they are (no enhancement, no index), and
#  - ImageMagick's "convert *.jpg out.pdf" on a subset (it takes minutes and gigabytes
#    on the whole set), its time scaled to N.
# Prints wall time and peak memory of each, and the load of the machine during the run.
#
# usage: bench/imagens_comparado.sh [BUILD_DIR] [PHOTOS] [MAGICK_SUBSET]
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
build=$(readlink -f "${1:-$aqui/../build}")
n=${2:-200}
sub=${3:-20}
arquedoc=${ARQUEDOC:-$build/arquedoc}
[ -x "$arquedoc" ] || { echo "compile arquedoc em $build" >&2; exit 2; }
command -v convert >/dev/null || { echo "imagemagick não instalado (scripts/setup)" >&2; exit 2; }
trab=$(mktemp -d)
trap 'rm -rf "$trab"' EXIT
mkdir -p "$trab/fotos" "$trab/sub"

echo "== Gerando $n foto(s) de 4000 x 3000 (10 diferentes, repetidas)"
for v in $(seq 0 9); do
    convert -size 1000x750 -seed $v plasma:fractal -resize 4000x3000! -attenuate 0.3 +noise Gaussian \
        -quality 90 "$trab/v$v.jpg"
done
for i in $(seq -w 1 "$n"); do cp "$trab/v$(( 10#$i % 10 )).jpg" "$trab/fotos/f$i.jpg"; done
for f in $(ls "$trab/fotos" | head -n "$sub"); do cp "$trab/fotos/$f" "$trab/sub/"; done
echo "entrada: $(du -sm "$trab/fotos" | cut -f1) MB, $(nproc) núcleos, carga $(cut -d' ' -f1-3 /proc/loadavg)"

medir() {  # rotulo comando...
    local r=$1
    shift
    if ! /usr/bin/time -f "%e %M %U %S" -o "$trab/t" "$@" >/dev/null 2>"$trab/erro"; then
        echo "$r: falhou ($(head -c 200 "$trab/erro"))"
        return 1
    fi
    read -r s kb u k <"$trab/t"
    # CPU time beside wall time: on a shared machine the wall time depends on the load.
    printf "%-40s %8.2f s %8d MB   (CPU %.1f s)\n" "$r" "$s" $(( kb / 1024 )) "$(python3 -c "print($u + $k)")"
}

medir "arquedoc imagens (Sem limite)" "$arquedoc" imagens --opt "perfil=Sem limite" --opt certidao=não \
    "$trab/fotos" -o "$trab/a.pdf"
echo "   $(( $(stat -c %s "$trab/a.pdf") / 1024 )) KB"
medir "arquedoc imagens (TJSP / e-SAJ)" "$arquedoc" imagens --opt certidao=não "$trab/fotos" -o "$trab/b.pdf"
echo "   $(( $(stat -c %s "$trab/b.pdf") / 1024 )) KB"
if command -v img2pdf >/dev/null; then
    medir "img2pdf (sem realce)" img2pdf "$trab"/fotos/*.jpg -o "$trab/c.pdf"
    echo "   $(( $(stat -c %s "$trab/c.pdf") / 1024 )) KB"
else
    echo "img2pdf não instalado (scripts/setup)"
fi
# Debian's ImageMagick policy forbids writing PDF; then only the figure measured
# elsewhere (147 s and 12 GB for 200 photos on 15 cores) is there to compare with.
if medir "convert, $sub foto(s)" convert "$trab"/sub/*.jpg "$trab/d.pdf"; then
    read -r s kb _ _ <"$trab/t"
    echo "   convert estimado para $n: $(python3 -c "print(round($s * $n / $sub, 1))") s"
fi
echo "carga ao fim: $(cut -d' ' -f1-3 /proc/loadavg)"
