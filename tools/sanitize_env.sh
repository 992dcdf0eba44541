# Sourced by ./test and tools/fuzz.sh: how the sanitized build (build-asan/)
# runs. Any report of AddressSanitizer, LeakSanitizer or
# UndefinedBehaviorSanitizer fails the run.
sanitize_here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$sanitize_here/tools/lsan.supp"
# With a window on an X server without a GPU (Xvfb), SDL's renderer brings in
# Mesa's software driver swrast_dri.so and unloads it when the window closes;
# what the driver still held then has no root left and would be reported as
# leaked, with no library name to tell it by. Loaded from the start, it stays
# loaded to the end, and the leak check sees its memory as the driver's.
for dri in /usr/lib/"$(gcc -print-multiarch 2>/dev/null)"/dri/swrast_dri.so /usr/lib/dri/swrast_dri.so; do
    if [ -f "$dri" ]; then
        export LD_PRELOAD="$dri${LD_PRELOAD:+ $LD_PRELOAD}"
        break
    fi
done
