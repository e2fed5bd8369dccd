#!/bin/bash
# Signatures side by side:
#  1. a PDF of about 200 MB (incompressible page images) signed with an A1 .pfx, then
#     checked by arquedoc and by pdfsig (poppler), each with its wall time and peak memory;
#  2. a batch of 100 small PDFs signed on a real SoftHSM2 token (A3, PKCS#11 through
#     libp11), one PIN for the batch, every output checked by pdfsig afterwards.
# Everything is made here in a temporary folder: the test authority, the signer, the
# token (its own SOFTHSM2_CONF) and the documents.
#
# usage: bench/assinatura_comparada.sh [BUILD_DIR] [MB] [BATCH]
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
build=$(readlink -f "${1:-$aqui/../build}")
mb=${2:-200}
lote=${3:-100}
arquedoc=${ARQUEDOC:-$build/arquedoc}
modulo=/usr/lib/softhsm/libsofthsm2.so
[ -x "$arquedoc" ] || { echo "compile arquedoc em $build" >&2; exit 2; }
for p in pdfsig openssl softhsm2-util pkcs11-tool python3; do
    command -v "$p" >/dev/null || { echo "$p não instalado (scripts/setup)" >&2; exit 2; }
done
trab=$(mktemp -d)
trap 'rm -rf "$trab"' EXIT
cd "$trab"

medir() {  # rotulo comando...
    local r=$1
    shift
    if ! /usr/bin/time -f "%e %M" -o "$trab/t" "$@" >"$trab/saida" 2>"$trab/erro"; then
        echo "$r: falhou (código $?): $(head -c 300 "$trab/erro")"
        return 1
    fi
    read -r s kb <"$trab/t"
    printf "%-46s %8.2f s %8d MB\n" "$r" "$s" $(( kb / 1024 ))
}

echo "== Certificados de teste"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=AC Teste Local" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout ass.key -out ass.csr -subj "/CN=MARIA DA SILVA:12345678909" 2>/dev/null
printf 'keyUsage=critical,digitalSignature,nonRepudiation\n' >ext.cnf
openssl x509 -req -in ass.csr -CA ca.pem -CAkey ca.key -set_serial 7 -days 30 -extfile ext.cnf -out ass.pem 2>/dev/null
openssl pkcs12 -export -inkey ass.key -in ass.pem -certfile ca.pem -out ass.pfx -passout pass:bench
export ARQUEDOC_SENHA_CERTIFICADO=bench

echo "== PDF de $mb MB"
python3 - "$mb" grande.pdf <<'PY'
import os, sys
mb, nome = int(sys.argv[1]), sys.argv[2]
lado = 1024  # one 1 MB grey picture per page, random bytes: nothing compresses it
out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
offs = {}
def obj(n, corpo):
    offs[n] = len(out)
    out.extend(b"%d 0 obj\n" % n + corpo + b"\nendobj\n")
n_pag = mb
kids = []
for i in range(n_pag):
    img, cont, pag = 3 + 3 * i, 4 + 3 * i, 5 + 3 * i
    dados = os.urandom(lado * lado)
    obj(img, b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
             b"/BitsPerComponent 8 /Length %d >>\nstream\n" % (lado, lado, len(dados)) + dados + b"\nendstream")
    c = b"q 500 0 0 500 50 150 cm /Im Do Q"
    obj(cont, b"<< /Length %d >>\nstream\n" % len(c) + c + b"\nendstream")
    obj(pag, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
             b"/Resources << /XObject << /Im %d 0 R >> >> >>" % (cont, img))
    kids.append(b"%d 0 R" % pag)
obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
obj(2, b"<< /Type /Pages /Count %d /Kids [" % n_pag + b" ".join(kids) + b"] >>")
total = max(offs) + 1
x = len(out)
out.extend(b"xref\n0 %d\n0000000000 65535 f\r\n" % total)
for n in range(1, total):
    out.extend(b"%010d 00000 n\r\n" % offs[n])
out.extend(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (total, x))
open(nome, "wb").write(out)
PY
echo "entrada: $(( $(stat -c %s grande.pdf) / 1048576 )) MB, $(nproc) núcleos, carga $(cut -d' ' -f1-3 /proc/loadavg)"

medir "arquedoc assinar (A1, carimbo)" "$arquedoc" run assinar --opt certificado="$trab/ass.pfx" \
    grande.pdf -o "$trab/grande - assinado.pdf"
medir "arquedoc conferir_assinatura" "$arquedoc" run conferir_assinatura "$trab/grande - assinado.pdf" || true
grep -q "íntegro" "$trab/saida" && echo "   arquedoc: íntegro" || echo "   arquedoc: $(head -c 200 "$trab/saida")"
medir "pdfsig (verificação)" pdfsig "$trab/grande - assinado.pdf" || true
grep -E "Signature Validation|Total document signed|Signature Type" "$trab/saida" | sed 's/^ */   pdfsig: /'
medir "sha256sum (só o resumo, referência)" sha256sum "$trab/grande - assinado.pdf"
rm -f grande.pdf "grande - assinado.pdf"

echo "== Lote de $lote PDFs num token SoftHSM2 (A3)"
mkdir -p tokens lote
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$trab/tokens" >softhsm2.conf
export SOFTHSM2_CONF="$trab/softhsm2.conf"
softhsm2-util --init-token --free --label bench --pin 1234 --so-pin 5678 >/dev/null
openssl pkey -in ass.key -outform DER -out k.der
openssl x509 -in ass.pem -outform DER -out c.der
pkcs11-tool --module "$modulo" --login --pin 1234 --write-object k.der --type privkey --id 01 --label assinante >/dev/null 2>&1
pkcs11-tool --module "$modulo" --login --pin 1234 --write-object c.der --type cert --id 01 --label assinante >/dev/null 2>&1
python3 - "$lote" <<'PY'
import sys
for i in range(1, int(sys.argv[1]) + 1):
    c = b"BT /F1 24 Tf 72 720 Td (Documento %d) Tj ET" % i
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> >> >>",
            b"<< /Length %d >>\nstream\n" % len(c) + c + b"\nendstream",
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out = bytearray(b"%PDF-1.7\n")
    offs = []
    for n, o in enumerate(objs, 1):
        offs.append(len(out))
        out.extend(b"%d 0 obj\n" % n + o + b"\nendobj\n")
    x = len(out)
    out.extend(b"xref\n0 6\n0000000000 65535 f\r\n" + b"".join(b"%010d 00000 n\r\n" % o for o in offs))
    out.extend(b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % x)
    open("lote/doc%03d.pdf" % i, "wb").write(out)
PY
export ARQUEDOC_SENHA_CERTIFICADO=1234
medir "arquedoc assinar_lote (A3, $lote arquivos)" "$arquedoc" run assinar_lote --opt tipo=A3 \
    --opt certificado="$modulo" lote/*.pdf || true
tail -n +1 "$trab/saida" | head -1 | sed 's/^/   /'
read -r s _ <"$trab/t"
echo "   $(python3 -c "print(round($s / $lote * 1000, 1))") ms por arquivo"
validos=0
inicio=$(date +%s.%N)
for f in lote/Assinados/*.pdf; do
    pdfsig "$f" 2>/dev/null | grep -q "Signature is Valid" && validos=$((validos + 1))
done
fim=$(date +%s.%N)
echo "   pdfsig: $validos de $lote com assinatura válida ($(python3 -c "print(round($fim - $inicio, 2))") s para conferir todos)"
echo "carga ao fim: $(cut -d' ' -f1-3 /proc/loadavg)"
