#!/bin/bash
# One-definition check of the whole program: two different types with one name in one
# namespace link silently into a static build and then break at run time (tool results
# are told apart by type; inline members of the wrong type get called). A link-time
# optimised build of both program modules makes GCC compare every type across the
# sources and report each clash (-Wodr).
# Exit 0 when none is reported, 1 otherwise. Takes a few minutes.
#
# usage: bench/odr.sh [BUILD_DIR]   (a scratch build folder, default a temporary one)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$(mktemp -d)}
registro="$build/odr.log"
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
    -DARQUEDOC_TESTS=OFF -DARQUEDOC_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= > "$registro"
cmake --build "$build" --target arquedoc_linha arquedoc_janela_modulo >> "$registro" 2>&1
if grep -E 'One Definition Rule|\[-Wodr\]' "$registro"; then
    echo "tipos com o mesmo nome e definições diferentes (veja $registro)" >&2
    exit 1
fi
echo "nenhum conflito de definição encontrado"
