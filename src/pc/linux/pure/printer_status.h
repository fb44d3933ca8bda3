#pragma once

#include <cstdint>
#include <string_view>

namespace zok {

// The status byte of the BIOS printer service: 7 not busy, 6 acknowledge, 5 out of paper,
// 4 selected, 3 I/O error, 0 time-out. A ready printer reads 0x90.
inline constexpr std::uint8_t bios_time_out = 0x01;

// The parallel port (lp driver). LPGETSTATUS hands back the port's status register as it is
// read (drivers/char/lp.c, lp_do_ioctl: r_str(), which is parport_pc_read_status(): an inb of
// the status port). Its lines (include/uapi/linux/lp.h): 0x80 BUSY, inverted by the port, so
// it reads 1 when the printer is not busy; 0x40 ACK, active low; 0x20 paper out; 0x10 select;
// 0x08 ERROR, active low; bits 2-0 carry no printer line. The BIOS keeps bits 7-3 and inverts
// ACK and ERROR, so a ready printer's 0xDF (unused bits read high) reads 0x90.
constexpr std::uint8_t lp_bios_status(int raw, bool timed_out) {
  return static_cast<std::uint8_t>(((raw & 0xF8) ^ 0x48) | (timed_out ? bios_time_out : 0));
}

// The USB printer class (usblp driver). LPGETSTATUS hands back the byte of the class request
// GET_PORT_STATUS, which carries only 0x20 paper empty, 0x10 select and 0x08 not error, in the
// lines' IEEE 1284 sense (drivers/usb/class/usblp.c, usblp_check_status reads them so). The
// driver widens it from a plain char (usblp_ioctl, LPGETSTATUS: `status = *usblp->statusbuf`),
// so on x86 a byte with bit 7 set arrives sign-extended; only its low byte counts.
// There is no busy line and no acknowledge: the printer counts as not busy unless a write of
// ours is still pending, which it is when a send has timed out.
constexpr std::uint8_t usblp_bios_status(int raw, bool timed_out) {
  const int lines = ((raw & 0xFF) & 0x38) ^ 0x08;
  return static_cast<std::uint8_t>(lines | (timed_out ? bios_time_out : 0x80));
}

// A status byte in words, the most telling condition first: paper, then a send that timed
// out, then off line (lp reads a printer that is switched off so), error, busy.
constexpr std::string_view bios_status_words(std::uint8_t status) {
  if (status == 0x90) return "ready";
  if (status & 0x20) return "out of paper";
  if (status & bios_time_out) return "not taking data (time-out)";
  if (!(status & 0x10)) return "off line";
  if (status & 0x08) return "I/O error";
  if (!(status & 0x80)) return "busy";
  return "not ready";
}

}  // namespace zok
