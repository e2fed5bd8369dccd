#!/bin/bash
# Folder search: indexing 20 copies of a 504-page PDF (10,080 pages) beside pdftotext
# over the same files, then a rare term searched through the index beside
# `pdfgrep -r -i` over the same folder, in the same run.
#
# usage: bench/busca_comparada.sh [path/to/arquedoc]
set -euo pipefail
programa=$(readlink -f "${1:-build/arquedoc}")
[ -x "$programa" ] || { echo "programa não encontrado: $programa" >&2; exit 2; }
trab=$(mktemp -d)
trap 'rm -rf "$trab"' EXIT

# 504 pages of running text, one rare word on page 300.
cat > "$trab/gerar.ps" <<'PS'
/Helvetica findfont 10 scalefont setfont
1 1 504 {
  /p exch def
  0 -14 -640 {
    /y exch def
    72 y 720 add moveto
    (Texto corrido do processo com partes, prazos, valores e fundamentos da decisao judicial) show
  } for
  p 300 eq { 72 60 moveto (zimbabuezal) show } if
  showpage
} for
PS
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile="$trab/base.pdf" "$trab/gerar.ps"
mkdir "$trab/pasta"
for i in $(seq -w 1 20); do cp "$trab/base.pdf" "$trab/pasta/autos_$i.pdf"; done
paginas=$(( $(pdfinfo "$trab/base.pdf" | awk '/^Pages:/ {print $2}') * 20 ))

agora() { date +%s.%N; }
t0=$(agora)
for f in "$trab"/pasta/*.pdf; do pdftotext "$f" - > /dev/null; done
t1=$(agora)
QT_QPA_PLATFORM=offscreen "$programa" indexar "$trab/pasta" > /dev/null 2>&1
t2=$(agora)
achados=$(QT_QPA_PLATFORM=offscreen "$programa" buscar "$trab/pasta" zimbabuezal 2> /dev/null | wc -l)
t3=$(agora)
indice_mb=$(du -m "$trab/pasta/_indice_vortelin.json" | cut -f1)
if command -v pdfgrep > /dev/null; then
  achados_grep=$(pdfgrep -r -i zimbabuezal "$trab/pasta" | wc -l || true)
  t4=$(agora)
  grep_s=$(awk -v a="$t3" -v b="$t4" 'BEGIN { printf "%.3f", b - a }')
else
  grep_s="(pdfgrep ausente)"
fi
echo "ocorrências: arquedoc $achados, pdfgrep ${achados_grep:-?}; índice: $indice_mb MB"
awk -v p="$paginas" -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" -v g="$grep_s" 'BEGIN {
  printf "páginas: %d\n", p
  printf "pdftotext:           %.3f s\n", b - a
  printf "arquedoc indexar:    %.3f s   (razão %.2f)\n", c - b, (c - b) / (b - a)
  printf "arquedoc buscar:     %.3f s   (processo inteiro: início, leitura do índice e busca)\n", d - c
  printf "pdfgrep -r -i:       %s s\n", g
}'
