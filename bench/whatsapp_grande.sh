#!/bin/bash
# A generated 50,000-message chat (Android lines, multi-line messages, notices, emoji)
# through "arquedoc run whatsapp": wall time and peak memory of the whole report, and
# the reading alone (bench_whatsapp).
#
# usage: bench/whatsapp_grande.sh [BUILD_DIR] [MESSAGES]
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
build=$(readlink -f "${1:-$aqui/../build}")
n=${2:-50000}
arquedoc=${ARQUEDOC:-$build/arquedoc}
trab=$(mktemp -d)
trap 'rm -rf "$trab"' EXIT
python3 - "$trab/Conversa do WhatsApp com Ana.txt" "$n" <<'PY'
import random, sys
random.seed(7)
nomes = ["Ana Souza", "Bruno", "Carla Lima", "Dr. Paulo"]
palavras = "o contrato foi assinado ontem e o pagamento ficou para sexta conforme combinado com o cliente".split()
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write("\ufeff")
    for i in range(int(sys.argv[2])):
        dia = 1 + (i // 2000) % 28
        mes = 1 + (i // 56000) % 12
        h, m = (i // 60) % 24, i % 60
        txt = " ".join(random.choice(palavras) for _ in range(random.randint(3, 40)))
        if i % 97 == 0: txt += " \U0001F600"
        f.write(f"{dia:02d}/{mes:02d}/2024 {h:02d}:{m:02d} - {random.choice(nomes)}: {txt}\n")
        if i % 50 == 0: f.write("segunda linha da mensagem\n")
        if i % 500 == 0: f.write(f"{dia:02d}/{mes:02d}/2024 {h:02d}:{m:02d} - Bruno saiu\n")
PY
entrada="$trab/Conversa do WhatsApp com Ana.txt"
echo "entrada: $(( $(stat -c %s "$entrada") / 1024 )) KB, $n mensagens, carga $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/time -f "%e %M" -o "$trab/t" "$arquedoc" run whatsapp "$entrada" -o "$trab/r.pdf" >/dev/null 2>&1
read -r s kb <"$trab/t"
echo "relatório: $s s, $(( kb / 1024 )) MB, $(pdfinfo "$trab/r.pdf" | awk '/^Pages/ {print $2}') páginas"
if [ -x "$build/bench/bench_whatsapp" ]; then
    CONVERSA="$entrada" "$build/bench/bench_whatsapp" --benchmark_min_time=1
fi
