// irq.h -- the devices' side of the interrupt delivery that dpmi.cpp runs:
// how a device raises its interrupt, and how a controller that has let a
// request through hands it on.
#pragma once

// A device's interrupt: a hardware vector (08h..0Fh, 70h..77h) is requested
// at the interrupt controllers, which deliver it while its IRQ is unmasked and
// no IRQ of the same or a higher level awaits its end of interrupt; any other
// vector runs at once. Raised while interrupts are disabled on this thread it
// is held until the matching enable; disabled on another thread, it waits.
// Handlers run with interrupts disabled.
void host_raise_interrupt(int vector);
// Delivers the requests a mask or end-of-interrupt write has let through
// (later, at the enable, when interrupts are disabled on this thread).
void host_deliver_interrupts();
