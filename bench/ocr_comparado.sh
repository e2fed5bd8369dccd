#!/bin/sh
# OCR side by side with OCRmyPDF on the same generated scan: wall time, output size
# and word recall against the known text. Then the size tools on a 100-page scan
# against Ghostscript's /ebook preset and qpdf --split-pages.
#
# usage: bench/ocr_comparado.sh [BUILD_DIR] [OCR_PAGES] [SIZE_PAGES]
set -eu
aqui=$(cd "$(dirname "$0")" && pwd)
build=${1:-$aqui/../build}
paginas=${2:-16}
paginas_tamanho=${3:-100}
arquedoc=$build/arquedoc
nucleos=$(nproc)
trab=$(mktemp -d)
trap 'rm -rf "$trab"' EXIT
export OMP_THREAD_LIMIT=1

# The peer and the scan generator's tools are only needed here, not by the program.
if ! command -v ocrmypdf >/dev/null || ! command -v python3 >/dev/null; then
    apt-get install -y -q -o DPkg::Lock::Timeout=300 ocrmypdf python3 >/dev/null
fi

agora() { date +%s.%N; }
tempo() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
kb() { echo $(( $(stat -c %s "$1") / 1024 )); }

# Word recall: share of the known words (with repetitions) found in the output text.
recall() {
    python3 - "$1" "$2" <<'PY'
import collections, re, sys
def palavras(t):
    return collections.Counter(w for w in re.findall(r"\w+", t.lower()) if len(w) > 1)
conhecido = palavras(open(sys.argv[1], encoding="utf-8").read())
achado = palavras(open(sys.argv[2], encoding="utf-8", errors="replace").read())
total = sum(conhecido.values())
print("%.4f" % (sum(min(n, achado[w]) for w, n in conhecido.items()) / total))
PY
}

echo "== Gerando $paginas página(s) digitalizadas a 300 dpi"
python3 "$aqui/gerar_digitalizado.py" "$trab/ocr" "$paginas" 300
scan=$trab/ocr/digitalizado.pdf
echo "entrada: $(kb "$scan") KB, $paginas página(s), $nucleos núcleos"

echo "== OCR: arquedoc run ocr"
t0=$(agora)
"$arquedoc" run ocr "$scan" -o "$trab/nosso.pdf" > /dev/null 2>&1
t1=$(agora)
pdftotext -enc UTF-8 "$trab/nosso.pdf" "$trab/nosso.txt"
nosso_t=$(tempo "$t0" "$t1")
nosso_r=$(recall "$trab/ocr/texto.txt" "$trab/nosso.txt")

echo "== OCR: ocrmypdf -l por --output-type pdf --jobs $nucleos --pdf-renderer sandwich"
t0=$(agora)
ocrmypdf -q -l por --output-type pdf --jobs "$nucleos" --pdf-renderer sandwich "$scan" "$trab/ocrmypdf.pdf"
t1=$(agora)
pdftotext -enc UTF-8 "$trab/ocrmypdf.pdf" "$trab/ocrmypdf.txt"
peer_t=$(tempo "$t0" "$t1")
peer_r=$(recall "$trab/ocr/texto.txt" "$trab/ocrmypdf.txt")

printf '%-10s %9s %10s %8s\n' "" "tempo (s)" "saída (KB)" "recall"
printf '%-10s %9s %10s %8s\n' arquedoc "$nosso_t" "$(kb "$trab/nosso.pdf")" "$nosso_r"
printf '%-10s %9s %10s %8s\n' ocrmypdf "$peer_t" "$(kb "$trab/ocrmypdf.pdf")" "$peer_r"
awk -v a="$nosso_t" -v b="$peer_t" 'BEGIN { printf "razão de tempo arquedoc/ocrmypdf: %.2f (meta <= 0.80)\n", a / b }'

echo
echo "== Gerando $paginas_tamanho página(s) digitalizadas a 200 dpi"
python3 "$aqui/gerar_digitalizado.py" "$trab/tam" "$paginas_tamanho" 200
grande=$trab/tam/digitalizado.pdf
echo "entrada: $(kb "$grande") KB"

t0=$(agora)
"$arquedoc" run otimizar --opt "perfil=PJe (geral)" "$grande" -o "$trab/otimizado.pdf" 2>/dev/null | head -1
t1=$(agora)
echo "arquedoc otimizar (PJe 10 MB): $(tempo "$t0" "$t1") s, $(kb "$trab/otimizado.pdf") KB"
t0=$(agora)
gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -sOutputFile="$trab/ebook.pdf" "$grande"
t1=$(agora)
echo "gs /ebook:                     $(tempo "$t0" "$t1") s, $(kb "$trab/ebook.pdf") KB"

t0=$(agora)
"$arquedoc" run verificar "$grande" -o "$trab/conferencia.pdf" 2>/dev/null | head -1
t1=$(agora)
echo "arquedoc verificar:            $(tempo "$t0" "$t1") s"
mkdir -p "$trab/split"
t0=$(agora)
qpdf --split-pages "$grande" "$trab/split/p.pdf"
t1=$(agora)
echo "qpdf --split-pages:            $(tempo "$t0" "$t1") s"

t0=$(agora)
"$arquedoc" run pdfa "$trab/otimizado.pdf" -o "$trab/pdfa.pdf" > /dev/null 2>&1
t1=$(agora)
echo "arquedoc pdfa (do otimizado):  $(tempo "$t0" "$t1") s, $(kb "$trab/pdfa.pdf") KB"
