/*
 * Checks how raw printer status, from a parallel port and from a USB printer, becomes one
 * BIOS-style status byte, by running each converter over its own table of cases.
 */
#include "pc/linux/printers/printer_status.h"

#include <gtest/gtest.h>

namespace zok {
namespace {

struct Case {
  const char* name;
  // An int, as the USB cases include negative values: a char with bit 7 set is sign-extended when
  // widened.
  int raw;
  bool timed_out;
  std::uint8_t bios;
};

// What LPGETSTATUS hands back for a parallel port: the status register as read.
constexpr Case lp_cases[] = {
    {"ready, unused bits high", 0xDF, false, 0x90},
    {"ready, unused bits low", 0xD8, false, 0x90},
    {"busy: the BUSY line reads 0", 0x5F, false, 0x10},
    {"acknowledging: ACK low", 0x9F, false, 0xD0},
    {"in error: ERROR low", 0xD7, false, 0x98},
    {"off line: SELECT and ERROR low", 0xC7, false, 0x88},
    {"out of paper, busy and in error", 0x67, false, 0x28},
    {"no printer, lines floating high", 0xFF, false, 0xB0},
    {"every line low", 0x00, false, 0x48},
    {"time-out on a ready printer", 0xDF, true, 0x91},
    {"time-out on a busy printer", 0x5F, true, 0x11},
};

// What LPGETSTATUS hands back for a USB printer: the IEEE 1284 byte, widened from a char.
constexpr Case usblp_cases[] = {
    {"ready", 0x18, false, 0x90},
    {"ready, reserved bits set", 0xC7 | 0x18, false, 0x90},
    {"ready, bit 7 set and sign-extended", static_cast<signed char>(0x98), false, 0x90},
    {"out of paper, in error", 0x30, false, 0xB8},
    {"out of paper, sign-extended", static_cast<signed char>(0xB0), false, 0xB8},
    {"off line", 0x08, false, 0x80},
    {"in error", 0x10, false, 0x98},
    {"every line low", 0x00, false, 0x88},
    {"every bit set, sign-extended", -1, false, 0xB0},
    {"time-out: our write still pending reads busy", 0x18, true, 0x11},
};

// The expected bytes keep bits 3 to 7 with 0x40 and 0x08 inverted, and a time-out sets bit 0: 0xDF
// ^ 0x48 is 0x97, masked with 0xF8 gives 0x90, or 0x91 timed out.
TEST(PrinterStatus, ParallelPortRegisterInTheBiosLayout) {
  for (const Case& c : lp_cases) {
    SCOPED_TRACE(c.name);
    // Widened to int so that a failure prints numbers, not characters.
    EXPECT_EQ(int{lp_bios_status(c.raw, c.timed_out)}, int{c.bios});
  }
}

// Only bits 3 to 5 of the raw byte count, bit 3 inverted; 0x80, not busy, is added unless the
// write timed out. So 0x18 gives 0x90, but 0x11 with a time-out.
TEST(PrinterStatus, UsbPrinterByteInTheBiosLayout) {
  for (const Case& c : usblp_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(int{usblp_bios_status(c.raw, c.timed_out)}, int{c.bios});
  }
}

}  // namespace
}  // namespace zok
