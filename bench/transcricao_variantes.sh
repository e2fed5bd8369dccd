#!/usr/bin/env bash
# Real-time factor of the speech engine with each processor variant this machine runs,
# on 60 s of speech, with the tests' small random model and with a random model of the
# published "tiny" size (the engine's real work), from a Release build.
# usage: bench/transcricao_variantes.sh [build folder]
set -euo pipefail
pasta="${1:-$(cd "$(dirname "$0")/.." && pwd)/build/release}"
for forma in pequeno tiny; do
  for v in skylakex haswell ivybridge sse42 x64; do
    FORMA=$forma ARQUEDOC_MOTOR_CPU=$v PARTES=3 "$pasta/bench/bench_transcricao" 5 2>/dev/null | grep -E '^(motor|3\.)' || true
  done
done
