#!/bin/bash
# Data race check of the parallel page renderers under Helgrind, on a 3-page scan:
# the optimizer (grey, so every page is drawn) and OCR, each page on its own worker. Helgrind follows happens-before, not timing, so a race on poppler's
# one-time set-up (its shared colour profile) shows up on every run, while the
# crash it causes comes only now and then.
# Exit 0 when no race inside poppler's colour set-up is reported, 1 otherwise.
#
# usage: bench/corrida_poppler.sh [BUILD_DIR]
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
build=${1:-$aqui/../build}
arquedoc=$(readlink -f "$build/arquedoc")
command -v valgrind >/dev/null || { echo "valgrind não instalado (scripts/setup)" >&2; exit 2; }
trab=$(mktemp -d)
trap '[ -n "${MANTER:-}" ] || rm -rf "$trab"' EXIT

# Three small grey pages (2 x 2 inches), so that the whole ladder runs in seconds
# even under Helgrind.
entrada=$trab/tres.pdf
python3 - "$trab" <<'PY'
import subprocess, sys
pasta = sys.argv[1]
objs, kids = [], []
for n in range(3):
    jpg = f"{pasta}/p{n}.jpg"
    subprocess.run(["convert", "-size", "400x400", "xc:white", "-fill", "black", "-pointsize", "40",
                    "-annotate", "+40+200", f"Folha {n + 1}", "-attenuate", "0.3", "+noise", "Gaussian",
                    "-colorspace", "Gray", "-quality", "90", jpg], check=True)
    dados = open(jpg, "rb").read()
    i = len(objs) + 3
    objs.append(b"<< /Type /XObject /Subtype /Image /Width 400 /Height 400 /ColorSpace /DeviceGray "
                b"/BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n" % len(dados) + dados + b"\nendstream")
    c = b"q 144 0 0 144 0 0 cm /Im0 Do Q"
    objs.append(b"<< /Length %d >>\nstream\n" % len(c) + c + b"\nendstream")
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Resources << /XObject << /Im0 %d 0 R >> >> "
                b"/Contents %d 0 R >>" % (i, i + 1))
    kids.append(i + 2)
todos = [b"<< /Type /Catalog /Pages 2 0 R >>",
         b"<< /Type /Pages /Kids [%s] /Count 3 >>" % b" ".join(b"%d 0 R" % k for k in kids)] + objs
out = bytearray(b"%PDF-1.4\n")
pos = []
for i, o in enumerate(todos, 1):
    pos.append(len(out))
    out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
x = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(todos) + 1) + b"".join(b"%010d 00000 n \n" % p for p in pos)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(todos) + 1, x)
open(f"{pasta}/tres.pdf", "wb").write(out)
PY

falhou=0
rodar() {
    local nome=$1
    shift
    local log=$trab/$nome.log
    valgrind --tool=helgrind --log-file="$log" --num-callers=40 "$arquedoc" "$@" >/dev/null 2>&1 || true
    # Races whose stacks pass through poppler's graphics state or Little CMS.
    local n
    n=$(awk '/^==[0-9]+== Possible data race/ { bloco = 1; texto = ""; next }
             bloco && /^==[0-9]+== $/ { if (texto ~ /GfxState|cmsCreate|cmsCloseProfile|GfxColorSpace/) n++; bloco = 0; next }
             bloco { texto = texto $0 "\n" }
             END { print n + 0 }' "$log")
    local total
    total=$(grep -c 'Possible data race' "$log" || true)
    printf '%-22s %3d corrida(s) no perfil de cor do poppler, %3d no total\n' "$nome" "$n" "$total"
    if [ "$n" -gt 0 ]; then
        falhou=1
        grep -n -m1 -A25 'Possible data race' "$log" | grep -m1 -B2 -A20 'GfxState\|cmsC' || true
    fi
}

rodar otimizar run otimizar --opt "perfil=PJe (geral)" --opt cinza=sim "$entrada" -o "$trab/otimizado.pdf"
if command -v tesseract >/dev/null; then
    OMP_THREAD_LIMIT=1 rodar ocr run ocr "$entrada" -o "$trab/ocr.pdf"
fi
exit $falhou
