/*
 * Opens a transport that appends the printer's bytes to a file; an empty path is refused.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pc/linux/printers/printer_transport.h"
#include "pc/linux/sys/timing.h"

namespace zok {

std::unique_ptr<PrinterTransport> open_file_printer(std::string_view where, const Timing& timing, std::string& error);

}  // namespace zok
