# Sourced by ./test and tools/fuzz.sh: how the sanitized build (build-asan/)
# runs. Any report of AddressSanitizer, LeakSanitizer or
# UndefinedBehaviorSanitizer fails the run.
sanitize_here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$sanitize_here/tools/lsan.supp"
# SDL unloads the GL libraries when its window closes; what they still held
# then has no root left and would be reported as leaked, with no library
# name to tell it by. Loaded from the start, they stay loaded to the end, and
# the leak check sees their memory as theirs.
if ldconfig -p 2>/dev/null | grep -q "libGL.so.1 "; then
    export LD_PRELOAD="libGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}"
fi
