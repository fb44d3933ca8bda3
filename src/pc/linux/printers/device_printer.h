#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pc/linux/printers/printer_transport.h"
#include "pc/linux/sys/timing.h"

namespace zok {

// A parallel (lp) or USB (usblp) printer device such as /dev/usb/lp0. A device that is not
// there is a printer that is not ready; a path that is no printer device, or a device that
// we may not write to, gives null and the reason, which begins with `origin`: where the path
// was given ("-P ", "ZOKPRINT_PRINTER="; empty for a device found without a setting).
std::unique_ptr<PrinterTransport> open_device_printer(std::string_view where, std::string_view origin,
                                                      const Timing& timing, std::string& error);

}  // namespace zok
