#!/bin/sh
# Merging, numbering and splitting side by side with bare qpdf on the same generated
# files, and the time and size of a 300-page redaction. Usage: paginas_comparado.sh ARQUEDOC
set -eu
ARQ=${1:-build/rel/arquedoc}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cd "$T"
agora() { date +%s.%N; }
medir() { # label, then the command
    rotulo=$1; shift
    i=$(agora); "$@" >/dev/null 2>&1; f=$(agora)
    echo "$rotulo $(echo "$f - $i" | bc)"
}
gs -q -sDEVICE=pdfwrite -o texto.pdf -c "/Helvetica findfont 11 scalefont setfont \
  1 1 40 { 60 exch 18 mul 60 add moveto (Contrato de prestacao de servicos CPF 123.456.789-09 clausula) show } for showpage"
convert -size 1240x1754 plasma:gray-white -colorspace gray -quality 70 pagina.jpg
gs -q -sDEVICE=pdfwrite --permit-file-read="$T/" -o digitalizada.pdf "$(ls /usr/share/ghostscript/*/lib/viewjpeg.ps | head -1)" \
  -c "<< /PageSize [595 842] >> setpagedevice 0.48 0.48 scale ($T/pagina.jpg) viewJPEG"
mkdir -p juntar
for i in $(seq -w 1 500); do cp texto.pdf juntar/doc$i.pdf; done
repetir() { n=$1; f=$2; s=""; for i in $(seq 1 "$n"); do s="$s $f"; done; echo "$s"; }
# shellcheck disable=SC2046
qpdf --empty --pages $(repetir 5000 texto.pdf) -- cinco_mil.pdf
# shellcheck disable=SC2046
qpdf --empty --pages $(repetir 2000 digitalizada.pdf) -- scan.pdf
# shellcheck disable=SC2046
qpdf --empty --pages $(repetir 300 texto.pdf) -- trezentas.pdf
gs -q -sDEVICE=pdfwrite -o carimbo.pdf -c "<< /PageSize [595 842] >> setpagedevice /Helvetica findfont 9 scalefont setfont 0.15 setgray 520 28 moveto (fls. 1) show showpage"

medir "juntar-500 arquedoc" "$ARQ" run juntar juntar/*.pdf -o j.pdf
medir "juntar-500 qpdf" qpdf --empty --pages juntar/*.pdf -- jq.pdf
medir "numerar-5000 arquedoc" "$ARQ" run numerar cinco_mil.pdf -o n.pdf
medir "numerar-5000 qpdf-overlay" qpdf cinco_mil.pdf --overlay carimbo.pdf --repeat=1 -- nq.pdf
medir "dividir-2000/10 arquedoc" "$ARQ" run dividir --opt quantidade=10 scan.pdf
mkdir -p q && medir "dividir-2000/10 qpdf" qpdf --split-pages=10 scan.pdf q/parte.pdf
medir "tarjar-300 arquedoc" "$ARQ" run tarjar trezentas.pdf -o t.pdf
echo "tarjar-300 bytes entrada $(stat -c %s trezentas.pdf) saida $(stat -c %s t.pdf)"
