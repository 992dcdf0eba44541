// dpmi.cpp -- the DOS extender's memory blocks, interrupt vectors, simulated
// real-mode interrupts and the interrupt flag.
#include "platform/dpmi.h"
#include "platform/bytes.h"
#include "platform/host.h"
#include "platform/irq.h"
#include "platform/pic.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <vector>

namespace {

// DOS blocks come from 10000h up to the video memory at A0000h; below lies
// the vector table, the BIOS data and what DOS itself would hold.
constexpr uint32_t DOS_AREA_FIRST_PARAGRAPH = 0x1000;
constexpr uint32_t DOS_AREA_END_PARAGRAPH = 0xA000;
constexpr uint16_t FIRST_SELECTOR = 0x0100;
constexpr uint16_t SELECTOR_STEP = 8;

struct DosBlock {
    uint32_t segment;
    uint32_t paragraphs;
    uint16_t selector;
};

struct Dpmi {
    std::vector<DosBlock> blocks; // sorted by segment
    uint16_t next_selector = FIRST_SELECTOR;
    std::array<HostInterruptHandler, 256> pm_vectors{};
    std::map<uint32_t, HostRealModeRoutine> rm_routines;
    struct CodeBinding {
        std::vector<uint8_t> signature;
        HostRealModeRoutine routine;
    };
    std::vector<CodeBinding> rm_code;
};
Dpmi dpmi;

// Held by a thread while its interrupts are disabled and while a handler
// runs on it, so a handler never runs beside a cli section of another thread.
std::recursive_mutex interrupt_lock;
thread_local int interrupts_disabled = 0; // this thread's cli depth (a handler counts)

// Interrupts raised on a thread while its interrupts were disabled, delivered
// at the matching enable (a device would have kept its line raised).
constexpr size_t HELD_MAX = 64;
thread_local std::array<int, HELD_MAX> held{};
thread_local size_t held_count = 0;

uint16_t new_selector() {
    for (;;) {
        uint16_t s = dpmi.next_selector;
        dpmi.next_selector = static_cast<uint16_t>(s + SELECTOR_STEP);
        if (dpmi.next_selector < FIRST_SELECTOR) dpmi.next_selector = FIRST_SELECTOR;
        bool used = std::any_of(dpmi.blocks.begin(), dpmi.blocks.end(),
                                [s](const DosBlock& b) { return b.selector == s; });
        if (!used) return s;
    }
}

} // namespace

bool host_dos_alloc(uint16_t paragraphs, uint16_t& segment, uint16_t& selector, uint16_t& largest) {
    // First fit over the gaps between blocks.
    uint32_t want = paragraphs;
    uint32_t at = DOS_AREA_FIRST_PARAGRAPH;
    uint32_t best_gap = 0;
    size_t insert = 0;
    bool found = false;
    for (size_t i = 0; i <= dpmi.blocks.size(); i++) {
        uint32_t gap_end = i < dpmi.blocks.size() ? dpmi.blocks[i].segment : DOS_AREA_END_PARAGRAPH;
        uint32_t gap = gap_end - at;
        best_gap = std::max(best_gap, gap);
        if (!found && want > 0 && gap >= want) {
            found = true;
            insert = i;
            break;
        }
        if (i < dpmi.blocks.size()) at = dpmi.blocks[i].segment + dpmi.blocks[i].paragraphs;
    }
    if (!found) {
        largest = static_cast<uint16_t>(std::min<uint32_t>(best_gap, 0xFFFF));
        return false;
    }
    DosBlock block{at, want, new_selector()};
    dpmi.blocks.insert(dpmi.blocks.begin() + static_cast<long>(insert), block);
    segment = static_cast<uint16_t>(block.segment);
    selector = block.selector;
    largest = 0;
    return true;
}

bool host_dos_free(uint16_t selector) {
    auto it = std::find_if(dpmi.blocks.begin(), dpmi.blocks.end(),
                           [selector](const DosBlock& b) { return b.selector == selector; });
    if (it == dpmi.blocks.end()) return false;
    dpmi.blocks.erase(it);
    return true;
}

HostInterruptHandler host_get_pm_vector(int vector) {
    return vector >= 0 && vector < 256 ? dpmi.pm_vectors[static_cast<size_t>(vector)] : nullptr;
}

void host_set_pm_vector(int vector, HostInterruptHandler handler) {
    if (vector < 0 || vector >= 256) return;
    std::lock_guard<std::recursive_mutex> hold(interrupt_lock);
    dpmi.pm_vectors[static_cast<size_t>(vector)] = handler;
}

void host_get_rm_vector(int vector, uint16_t& segment, uint16_t& offset) {
    const uint8_t* p = host_linear(static_cast<uint32_t>(vector & 0xFF) * 4);
    offset = le_get16(p);
    segment = le_get16(p + 2);
}

void host_set_rm_vector(int vector, uint16_t segment, uint16_t offset) {
    uint8_t* p = host_linear(static_cast<uint32_t>(vector & 0xFF) * 4);
    le_put16(p, offset);
    le_put16(p + 2, segment);
}

void host_bind_rm_routine(uint32_t linear, HostRealModeRoutine routine) {
    dpmi.rm_routines[linear] = routine;
}

void host_unbind_rm_routine(uint32_t linear) {
    dpmi.rm_routines.erase(linear);
}

void host_bind_rm_code(std::span<const uint8_t> signature, HostRealModeRoutine routine) {
    if (signature.empty()) return;
    for (auto& binding : dpmi.rm_code) {
        if (std::equal(binding.signature.begin(), binding.signature.end(), signature.begin(),
                       signature.end())) {
            binding.routine = routine;
            return;
        }
    }
    dpmi.rm_code.push_back({{signature.begin(), signature.end()}, routine});
}

bool host_rm_interrupt(int vector, RealModeRegs& regs) {
    uint16_t segment = 0, offset = 0;
    host_get_rm_vector(vector, segment, offset);
    if (segment == 0 && offset == 0) return false;
    uint32_t entry = static_cast<uint32_t>(segment) * 16 + offset;
    auto it = dpmi.rm_routines.find(entry);
    if (it != dpmi.rm_routines.end() && it->second) {
        it->second(regs);
        return true;
    }
    // Code the program loaded itself is known by the bytes at its entry.
    const uint8_t* code = host_linear(entry);
    const size_t room = code ? HOST_LOW_MEMORY_SIZE - entry : 0;
    for (const auto& binding : dpmi.rm_code) {
        if (binding.routine && binding.signature.size() <= room &&
            std::equal(binding.signature.begin(), binding.signature.end(), code)) {
            binding.routine(regs);
            return true;
        }
    }
    return false;
}

namespace {

// Runs the handler of a vector as the processor would: with interrupts
// disabled until it returns. A hardware vector without a handler gets the
// BIOS's default one, which only ends the interrupt.
void run_handler(int vector) {
    HostInterruptHandler handler = host_get_pm_vector(vector);
    if (!handler) {
        if (int irq = pic_irq_of_vector(vector); irq >= 0) pic_end_of_interrupt(irq);
        return;
    }
    interrupts_disabled++;
    handler();
    interrupts_disabled--;
}

// A raised vector: a hardware interrupt goes to its controller, any other
// vector runs at once.
void accept(int vector) {
    if (pic_irq_of_vector(vector) >= 0)
        pic_request(pic_irq_of_vector(vector));
    else
        run_handler(vector);
}

// With interrupt_lock held and interrupts enabled on this thread: takes in
// what was held and delivers every request the controllers let through.
void deliver() {
    for (;;) {
        while (held_count > 0) {
            int vector = held[0];
            for (size_t i = 1; i < held_count; i++) held[i - 1] = held[i];
            held_count--;
            accept(vector);
        }
        int vector = pic_acknowledge();
        if (vector < 0) break;
        run_handler(vector);
    }
}

} // namespace

void host_disable_interrupts() {
    interrupt_lock.lock();
    interrupts_disabled++;
}

void host_enable_interrupts() {
    if (interrupts_disabled == 0) return; // an sti without its cli
    if (--interrupts_disabled == 0) deliver();
    interrupt_lock.unlock();
}

void host_raise_interrupt(int vector) {
    if (vector < 0 || vector > 255) return;
    if (interrupts_disabled > 0) {
        if (held_count < HELD_MAX) held[held_count++] = vector;
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(interrupt_lock);
    accept(vector);
    deliver();
}

void host_deliver_interrupts() {
    if (interrupts_disabled > 0) return; // at the enable, or when the handler returns
    std::lock_guard<std::recursive_mutex> hold(interrupt_lock);
    deliver();
}

void host_dpmi_reset() {
    std::lock_guard<std::recursive_mutex> hold(interrupt_lock);
    dpmi = Dpmi{};
    held_count = 0;
    pic_reset();
}
