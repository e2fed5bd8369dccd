#!/usr/bin/env bash
# Real-time factor of the speech engine with each processor variant this machine runs
# (random-weight test model, 60 s of speech, 1 and 2 threads), from a Release build.
# usage: bench/transcricao_variantes.sh [build folder]
set -euo pipefail
pasta="${1:-$(cd "$(dirname "$0")/.." && pwd)/build/release}"
for v in skylakex haswell sandybridge sse42 x64; do
  ARQUEDOC_MOTOR_CPU=$v PARTES=3 "$pasta/bench/bench_transcricao" 5 2>/dev/null | grep -E '^(motor|3\.)' | grep -E "motor|thread\(s\)" || true
done
