// pic.h -- the two 8259 interrupt controllers: the master (ports 20h/21h,
// IRQ 0..7 at vectors 08h..0Fh) and the slave on its IRQ 2 (ports A0h/A1h,
// IRQ 8..15 at vectors 70h..77h). Requests are latched, gated by the mask
// registers and by the requests in service until their end of interrupt.
#pragma once

#include <cstdint>

// Port reads: 21h/A1h the mask register, 20h/A0h the request register.
uint8_t pic_in(uint16_t port);
// Port writes: 21h/A1h the mask, 20h/A0h 20h (end of interrupt) or 60h + n
// (end of interrupt for level n).
void pic_out(uint16_t port, uint8_t value);
// IRQ 0..15 of a vector, -1 for a vector no controller delivers.
int pic_irq_of_vector(int vector);
// The vector of IRQ 0..15.
int pic_vector_of_irq(int irq);
// Latches a request on IRQ `irq`.
void pic_request(int irq);
// The next request the controllers let through (unmasked, not behind one of
// the same or a higher level in service): put in service, its vector returned;
// -1 when none may be delivered now.
int pic_acknowledge();
// Ends the service of IRQ `irq` (what the BIOS's default handler does).
void pic_end_of_interrupt(int irq);
// Power-on state: IRQ 0, 1, 2 and 6 unmasked on the master, the slave masked.
void pic_reset();
