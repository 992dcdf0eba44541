// pic.cpp -- the two interrupt controllers.
#include "platform/pic.h"
#include "platform/irq.h"

#include <mutex>

namespace {

struct Controller {
    uint8_t mask = 0xFF;
    uint8_t requests = 0;
    uint8_t in_service = 0;
};

struct Pics {
    Controller master{0xB8, 0, 0};
    Controller slave{0xFF, 0, 0};
};
Pics pics;
std::mutex pic_lock;

constexpr int CASCADE_IRQ = 2;

// The lowest set bit (the highest priority), -1 for none.
int lowest_bit(uint8_t bits) {
    for (int i = 0; i < 8; i++)
        if (bits & (1 << i)) return i;
    return -1;
}

// The level a controller would hand on now: a request that is unmasked and
// whose priority is above every level in service.
int deliverable(const Controller& c) {
    int req = lowest_bit(static_cast<uint8_t>(c.requests & ~c.mask));
    if (req < 0) return -1;
    int busy = lowest_bit(c.in_service);
    return busy >= 0 && busy <= req ? -1 : req;
}

void end_of_interrupt(Controller& c, int level) {
    if (level < 0) level = lowest_bit(c.in_service);
    if (level >= 0) c.in_service = static_cast<uint8_t>(c.in_service & ~(1 << level));
}

} // namespace

uint8_t pic_in(uint16_t port) {
    std::lock_guard<std::mutex> hold(pic_lock);
    switch (port) {
    case 0x20:
        return pics.master.requests;
    case 0x21:
        return pics.master.mask;
    case 0xA0:
        return pics.slave.requests;
    case 0xA1:
        return pics.slave.mask;
    }
    return 0xFF;
}

void pic_out(uint16_t port, uint8_t value) {
    {
        std::lock_guard<std::mutex> hold(pic_lock);
        Controller& c = port < 0xA0 ? pics.master : pics.slave;
        if (port == 0x21 || port == 0xA1)
            c.mask = value;
        else if (value == 0x20)
            end_of_interrupt(c, -1);
        else if ((value & 0xF8) == 0x60)
            end_of_interrupt(c, value & 7);
        else
            return; // initialisation and read-select words: the BIOS's set-up stays
    }
    // A request that waited for this mask or end of interrupt may go now.
    host_deliver_interrupts();
}

int pic_irq_of_vector(int vector) {
    if (vector >= 0x08 && vector <= 0x0F) return vector - 0x08;
    if (vector >= 0x70 && vector <= 0x77) return vector - 0x70 + 8;
    return -1;
}

int pic_vector_of_irq(int irq) {
    return irq < 8 ? 0x08 + irq : 0x70 + irq - 8;
}

void pic_request(int irq) {
    if (irq < 0 || irq > 15) return;
    std::lock_guard<std::mutex> hold(pic_lock);
    if (irq < 8)
        pics.master.requests = static_cast<uint8_t>(pics.master.requests | 1 << irq);
    else
        pics.slave.requests = static_cast<uint8_t>(pics.slave.requests | 1 << (irq - 8));
}

int pic_acknowledge() {
    std::lock_guard<std::mutex> hold(pic_lock);
    Controller& m = pics.master;
    Controller& s = pics.slave;
    // The slave's request reaches the master as a request on the cascade.
    int from_slave = deliverable(s);
    uint8_t saved = m.requests;
    if (from_slave >= 0) m.requests = static_cast<uint8_t>(m.requests | 1 << CASCADE_IRQ);
    int level = deliverable(m);
    m.requests = saved;
    if (level < 0) return -1;
    m.in_service = static_cast<uint8_t>(m.in_service | 1 << level);
    if (level != CASCADE_IRQ || from_slave < 0) {
        m.requests = static_cast<uint8_t>(m.requests & ~(1 << level));
        return pic_vector_of_irq(level);
    }
    s.in_service = static_cast<uint8_t>(s.in_service | 1 << from_slave);
    s.requests = static_cast<uint8_t>(s.requests & ~(1 << from_slave));
    return pic_vector_of_irq(8 + from_slave);
}

void pic_end_of_interrupt(int irq) {
    std::lock_guard<std::mutex> hold(pic_lock);
    if (irq >= 8) {
        end_of_interrupt(pics.slave, irq - 8);
        end_of_interrupt(pics.master, CASCADE_IRQ);
    } else if (irq >= 0) {
        end_of_interrupt(pics.master, irq);
    }
}

void pic_reset() {
    std::lock_guard<std::mutex> hold(pic_lock);
    pics = Pics{};
}
