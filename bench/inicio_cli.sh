#!/bin/bash
# Start-up of the command line: `arquedoc --version` timed over many runs, beside a
# bare C++ program linked with Qt Core only (the least any Qt program pays), with
# the number of shared libraries the loader maps and its own share of the time.
#
# usage: bench/inicio_cli.sh [path/to/arquedoc] [runs]
set -euo pipefail
programa=$(readlink -f "${1:-build/arquedoc}")
vezes=${2:-50}
[ -x "$programa" ] || { echo "programa não encontrado: $programa" >&2; exit 2; }
trab=$(mktemp -d)
trap 'rm -rf "$trab"' EXIT

cat > "$trab/nucleo.cpp" <<'EOF'
#include <QCoreApplication>
#include <cstdio>
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::puts("3.0");
}
EOF
g++ -std=c++20 -O2 -fPIC "$trab/nucleo.cpp" -o "$trab/nucleo" $(pkg-config --cflags --libs Qt6Core)

media() {
    local t0 t1
    t0=$(date +%s.%N)
    for i in $(seq "$vezes"); do "$@" > /dev/null; done
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" -v n="$vezes" 'BEGIN { printf "%.4f", (b - a) / n }'
}
"$programa" --version > /dev/null
# Libraries a run really maps (the program loads its modules itself, so ldd of the
# executable says little): counted from the loader's own trace.
mapeadas() { LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -c 'calling init:' || true; }
linha() {
    local rotulo=$1; shift
    ultimo=$(media "$@")
    printf '%-36s %.4f s   %3d bibliotecas\n' "$rotulo" "$ultimo" "$(mapeadas "$@")"
}
linha "arquedoc --version" "$programa" --version
tp=$ultimo
linha "arquedoc list" "$programa" list
linha "arquedoc run chave_acesso --help" "$programa" run chave_acesso --help
linha "programa mínimo com Qt Core" "$trab/nucleo"
awk -v a="$tp" 'BEGIN { printf "meta: <= 0.030 s para --version (%s)\n", a <= 0.030 ? "atendida" : "não atendida" }'
