#!/bin/bash
# Time from process start to the first painted frame of the main window, with every
# card icon drawn. The program prints the figure itself (ARQUEDOC_MEDIR_INICIO) and
# closes; the wall time of the whole run (start, first frame, close) is measured too.
# Usage: bench/startup.sh [path/to/arquedoc] [runs]
set -euo pipefail
programa=${1:-build/arquedoc}
vezes=${2:-20}
[ -x "$programa" ] || { echo "programa não encontrado: $programa" >&2; exit 1; }
programa=$(readlink -f "$programa")

medir() {
    export ARQUEDOC_MEDIR_INICIO=1
    local soma=0 min=999 max=0
    for i in $(seq "$vezes"); do
        s=$("$programa" 2>/dev/null | sed -n 's/^primeiro quadro: \([0-9.]*\) s$/\1/p')
        [ -n "$s" ] || { echo "sem medida na execução $i" >&2; continue; }
        soma=$(echo "$soma + $s" | bc -l)
        min=$(echo "if ($s < $min) $s else $min" | bc -l)
        max=$(echo "if ($s > $max) $s else $max" | bc -l)
    done
    printf 'primeiro quadro (%d execuções): média %.3f s, mínimo %.3f s, máximo %.3f s (meta: < 0,5 s)\n' \
        "$vezes" "$(echo "$soma / $vezes" | bc -l)" "$min" "$max"
    if command -v hyperfine >/dev/null; then
        hyperfine -w 2 -r "$vezes" -N "$programa"
    else
        local t0 t1
        t0=$(date +%s.%N)
        for i in $(seq "$vezes"); do "$programa" >/dev/null 2>&1; done
        t1=$(date +%s.%N)
        printf 'execução completa (início, primeiro quadro, fechamento): média %.3f s\n' \
            "$(echo "($t1 - $t0) / $vezes" | bc -l)"
    fi
}

if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    # A real X server, as on a desktop; xvfb-run gives one without a screen.
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$programa" "$vezes"
fi
medir
