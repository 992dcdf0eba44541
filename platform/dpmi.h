// dpmi.h -- the DOS extender's services that the program uses beside files and
// the console: conventional (DOS) memory blocks, real-mode and protected-mode
// interrupt vectors, simulated real-mode interrupts, and the interrupt flag.
//
// Conventional memory is the one megabyte of host_linear(); the real-mode
// vector table lies at its address 0 (vector v at 4 * v: offset, segment).
#pragma once

#include <cstdint>
#include <span>

// --------------------------------------------------- DOS memory (0100h/0101h)

// Allocates `paragraphs` paragraphs (16 bytes each) of conventional memory
// below A0000h: true with the block's real-mode segment (linear address =
// segment * 16) and a selector for it, false when no block that large is free
// (the largest free size in paragraphs then goes to `largest`).
bool host_dos_alloc(uint16_t paragraphs, uint16_t& segment, uint16_t& selector, uint16_t& largest);
// Frees the block of a selector host_dos_alloc gave: false for any other.
bool host_dos_free(uint16_t selector);

// ------------------------------------------- protected-mode vectors (0204h/0205h)

// An interrupt handler of the program: called for hardware interrupt vectors
// (08h..0Fh for IRQ 0..7, 70h..77h for IRQ 8..15) by the emulated devices.
using HostInterruptHandler = void (*)();
HostInterruptHandler host_get_pm_vector(int vector);
void host_set_pm_vector(int vector, HostInterruptHandler handler);

// -------------------------------------------- real-mode vectors (0200h/0201h)

// Reads and writes the real-mode vector table in conventional memory.
void host_get_rm_vector(int vector, uint16_t& segment, uint16_t& offset);
void host_set_rm_vector(int vector, uint16_t segment, uint16_t offset);

// ------------------------------------------ simulated real-mode interrupt (0300h)

struct RealModeRegs {
    uint32_t edi = 0, esi = 0, ebp = 0, reserved = 0, ebx = 0, edx = 0, ecx = 0, eax = 0;
    uint16_t flags = 0, es = 0, ds = 0, fs = 0, gs = 0, ip = 0, cs = 0, sp = 0, ss = 0;
};

// Real-mode code the layer runs in place of x86 instructions: a routine bound
// to a linear address of conventional memory (where a loaded image's entry
// point lies) is called when a simulated interrupt's vector points there.
using HostRealModeRoutine = void (*)(RealModeRegs& regs);
void host_bind_rm_routine(uint32_t linear, HostRealModeRoutine routine);
void host_unbind_rm_routine(uint32_t linear);
// Code that a program loads itself (a driver image read into a DOS block,
// a vector pointed at it) is known by the bytes at its entry point: the
// routine bound to a signature runs for any entry point that holds those
// bytes and has no routine bound to its address. Binding the same signature
// again replaces its routine.
void host_bind_rm_code(std::span<const uint8_t> signature, HostRealModeRoutine routine);

// Simulates real-mode interrupt `vector` with `regs`: runs the routine bound at
// the address its vector points to (or to the code there) and returns true;
// false (regs unchanged) when the vector is 0:0 or points at no bound routine.
bool host_rm_interrupt(int vector, RealModeRegs& regs);

// ------------------------------------------------------------- interrupt flag

// cli and sti: while disabled, no device interrupt handler runs (a handler
// running on another thread has finished before host_disable_interrupts
// returns). Calls nest.
void host_disable_interrupts();
void host_enable_interrupts();

// Back to the power-on state: memory blocks freed, vectors and bindings cleared.
void host_dpmi_reset();
