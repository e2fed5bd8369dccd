#!/bin/bash
# The version comparison end to end on whole documents: two PDFs of N sentences
# (default 10,000, about 200 pages each) where the new one has 1 % of its sentences
# changed, removed or added. arquedoc reads both PDFs, aligns them and writes the
# report; beside it, the oracle on the same files: pdftotext for the text and Python's
# difflib.SequenceMatcher(None, a, b, autojunk=False) on the same sentence split.
# Prints time and peak memory of each and whether the counts agree.
#
# usage: bench/comparar_documentos.sh [BUILD_DIR] [SENTENCES]
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
build=$(readlink -f "${1:-$aqui/../build}")
n=${2:-10000}
arquedoc=${ARQUEDOC:-$build/arquedoc}
[ -x "$arquedoc" ] || { echo "compile arquedoc em $build" >&2; exit 2; }
command -v pdftotext >/dev/null || { echo "poppler-utils não instalado (scripts/setup)" >&2; exit 2; }
trab=$(mktemp -d)
trap 'rm -rf "$trab"' EXIT
cd "$trab"

echo "== Gerando dois PDFs de $n sentenças (1 % alteradas)"
python3 - "$n" <<'PY'
import random, sys
n = int(sys.argv[1])
g = random.Random(7)
palavras = ("contrato parte multa prazo cliente pagamento cláusula rescisão foro aviso valor "
            "locatário fiador imóvel reajuste índice").split()
def frase(i):
    return "Item %d, o %s e a %s seguem o %s %d." % (i, g.choice(palavras), g.choice(palavras), g.choice(palavras), g.randrange(10**6))
a = [frase(i) for i in range(n)]
b = list(a)
for e in range(n // 100):
    pos = g.randrange(len(b))
    k = g.randrange(3)
    if k == 0: b[pos] = "Trocada %d, o prazo passa a ser de %d dias." % (e, g.randrange(90))
    elif k == 1: del b[pos]
    else: b.insert(pos, "Nova %d, fica incluída a multa de %d por cento." % (e, g.randrange(20)))

def pdf(sentencas, nome):
    por_pagina = 50
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offs = {}
    def obj(num, corpo):
        offs[num] = len(out)
        out.extend(b"%d 0 obj\n" % num + corpo + b"\nendobj\n")
    paginas = [sentencas[i:i + por_pagina] for i in range(0, len(sentencas), por_pagina)]
    kids = []
    for i, linhas in enumerate(paginas):
        cont, pag = 4 + 2 * i, 5 + 2 * i
        c = bytearray(b"BT /F1 9 Tf 11 TL 50 800 Td\n")
        for l in linhas:
            t = l.encode("cp1252").replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)")
            c.extend(b"(" + t + b") Tj T*\n")
        c.extend(b"ET")
        obj(cont, b"<< /Length %d >>\nstream\n" % len(c) + bytes(c) + b"\nendstream")
        obj(pag, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                 b"/Resources << /Font << /F1 3 0 R >> >> >>" % cont)
        kids.append(b"%d 0 R" % pag)
    obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    obj(2, b"<< /Type /Pages /Count %d /Kids [" % len(kids) + b" ".join(kids) + b"] >>")
    obj(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    total = max(offs) + 1
    x = len(out)
    out.extend(b"xref\n0 %d\n0000000000 65535 f\r\n" % total)
    for k in range(1, total):
        out.extend(b"%010d 00000 n\r\n" % offs[k])
    out.extend(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (total, x))
    open(nome, "wb").write(out)
pdf(a, "anterior.pdf")
pdf(b, "nova.pdf")
PY
echo "$(qpdf --show-npages anterior.pdf 2>/dev/null || echo '?') e $(qpdf --show-npages nova.pdf 2>/dev/null || echo '?') páginas, $(nproc) núcleos, carga $(cut -d' ' -f1-3 /proc/loadavg)"

/usr/bin/time -f "%e %M" -o t "$arquedoc" run comparar anterior.pdf nova.pdf -o relatorio.pdf >saida 2>erro ||
    { echo "arquedoc falhou: $(tail -c 300 erro)"; exit 1; }
read -r s kb <t
printf "%-44s %8.2f s %8d MB\n" "arquedoc comparar (ler, alinhar, relatório)" "$s" $(( kb / 1024 ))
echo "   $(head -1 saida)"
echo "   relatório: $(qpdf --show-npages relatorio.pdf 2>/dev/null || echo '?') página(s), qpdf --check: $(qpdf --check relatorio.pdf >/dev/null 2>&1 && echo ok || echo FALHOU)"

/usr/bin/time -f "%e %M" -o t bash -c 'pdftotext anterior.pdf a.txt && pdftotext nova.pdf b.txt && python3 - <<PY
import difflib, re, time
def sentencas(t):
    t = re.sub(r"\s+", " ", t)
    return [p.strip() for p in re.split(r"(?<=[.;:!?])\s", t) if p.strip()]
a = sentencas(open("a.txt", encoding="utf-8").read())
b = sentencas(open("b.txt", encoding="utf-8").read())
t = time.perf_counter()
ops = difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes()
ms = (time.perf_counter() - t) * 1000
rem = sum(i2 - i1 for tag, i1, i2, j1, j2 in ops if tag in ("replace", "delete"))
inc = sum(j2 - j1 for tag, i1, i2, j1, j2 in ops if tag in ("replace", "insert"))
print("%d alteração(ões)   ·   %d removida(s), %d incluída(s)   (alinhamento %.0f ms, %d e %d sentenças)" % (rem + inc, rem, inc, ms, len(a), len(b)))
PY' >oraculo 2>erro || { echo "oráculo falhou: $(tail -c 300 erro)"; exit 1; }
read -r s kb <t
printf "%-44s %8.2f s %8d MB\n" "pdftotext + difflib (oráculo)" "$s" $(( kb / 1024 ))
echo "   $(cat oraculo)"
nosso=$(head -1 saida | grep -o '^[0-9]* alteração(ões)   ·   [0-9]* removida(s), [0-9]* incluída(s)' || true)
[ -n "$nosso" ] && grep -qF "$nosso" oraculo && echo "contagens iguais às do oráculo" || echo "contagens DIFERENTES do oráculo"
echo "carga ao fim: $(cut -d' ' -f1-3 /proc/loadavg)"
