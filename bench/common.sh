# Shared by bench/run and bench/soak: the Release build of the benchmarks in
# their own folder, a private Xvfb, and a private data folder per program run.
# Sourced from the repository's root; sets BUILD, WORK and DISPLAY.

BUILD=${VELMORA_BENCH_BUILD:-build-bench}
WORK=$(mktemp -d /tmp/velmora-bench-XXXXXX)
xvfb_pid=

bench_cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap bench_cleanup EXIT
trap 'exit 130' INT TERM

# bench_build TARGET...: a Release build in $BUILD, quiet unless it fails.
bench_build() {
    bash scripts/setup bench
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=ON >"$WORK/cmake.log" 2>&1 ||
        { cat "$WORK/cmake.log" >&2; exit 1; }
    cmake --build "$BUILD" -j"$(nproc)" --target "$@" >"$WORK/build.log" 2>&1 ||
        { cat "$WORK/build.log" >&2; exit 1; }
}

# bench_xvfb WIDTH HEIGHT: a private X server with GLX (Mesa llvmpipe) on a
# free display number; DISPLAY points at it.
bench_xvfb() {
    local fd_file="$WORK/display"
    : >"$fd_file"
    Xvfb -displayfd 5 -screen 0 "${1}x${2}x24" -dpi 96 -nolisten tcp +extension GLX -noreset \
        5>"$fd_file" 2>"$WORK/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 200); do
        [ -s "$fd_file" ] && break
        sleep 0.05
    done
    [ -s "$fd_file" ] || { echo "Xvfb did not start:" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$(tr -d '[:space:]' <"$fd_file")"
}

# bench_env: env(1) arguments for a program run with its own empty data folder
# (its drive C: and everything else it might keep).
bench_env() {
    local home
    home=$(mktemp -d "$WORK/home-XXXXXX")
    echo env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
}

LAUNCH="$BUILD/velmora_bench_launch"
