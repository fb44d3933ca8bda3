#pragma once

#include <cstdint>
#include <string_view>

#include "pc/pc.h"

namespace zok {

// The parallel port (lp driver). LPGETSTATUS hands back the port's status register as it is
// read (drivers/char/lp.c, lp_do_ioctl: r_str(), which is parport_pc_read_status(): an inb of
// the status port). Its lines (include/uapi/linux/lp.h): 0x80 BUSY, inverted by the port, so
// it reads 1 when the printer is not busy; 0x40 ACK, active low; 0x20 paper out; 0x10 select;
// 0x08 ERROR, active low; bits 2-0 carry no printer line. The BIOS keeps bits 7-3 and inverts
// ACK and ERROR, so a ready printer's 0xDF (unused bits read high) reads 0x90.
constexpr std::uint8_t lp_bios_status(int raw, bool timed_out) {
  constexpr int inverted = bios_status::acknowledge | bios_status::io_error;
  return static_cast<std::uint8_t>(((raw & 0xF8) ^ inverted) | (timed_out ? bios_status::time_out : 0));
}

// The USB printer class (usblp driver). LPGETSTATUS hands back the byte of the class request
// GET_PORT_STATUS, which carries only 0x20 paper empty, 0x10 select and 0x08 not error, in the
// lines' IEEE 1284 sense (drivers/usb/class/usblp.c, usblp_check_status reads them so). The
// driver widens it from a plain char (usblp_ioctl, LPGETSTATUS: `status = *usblp->statusbuf`),
// so on x86 a byte with bit 7 set arrives sign-extended; only its low byte counts.
// There is no busy line and no acknowledge: the printer counts as not busy unless a write of
// ours is still pending, which it is when a send has timed out.
constexpr std::uint8_t usblp_bios_status(int raw, bool timed_out) {
  // The three lines sit where the BIOS keeps out of paper, selected and I/O error.
  constexpr int kept = bios_status::out_of_paper | bios_status::selected | bios_status::io_error;
  const int lines = ((raw & 0xFF) & kept) ^ bios_status::io_error;
  return static_cast<std::uint8_t>(lines | (timed_out ? bios_status::time_out : bios_status::not_busy));
}

// A status byte in words, the most telling condition first: paper, then a send that timed
// out, then off line (lp reads a printer that is switched off so), error, busy.
constexpr std::string_view bios_status_words(std::uint8_t status) {
  if (status == bios_status::ready) return "ready";
  if (status & bios_status::out_of_paper) return "out of paper";
  if (status & bios_status::time_out) return "not taking data (time-out)";
  if (!(status & bios_status::selected)) return "off line";
  if (status & bios_status::io_error) return "I/O error";
  if (!(status & bios_status::not_busy)) return "busy";
  return "not ready";
}

}  // namespace zok
