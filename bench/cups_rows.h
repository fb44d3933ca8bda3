#pragma once

#include <string>

namespace zok::bench {

// The CUPS rows of the benchmark, beside their peers on a private scheduler on the loopback:
// --printers on 1, 100 and 500 queues against `lpstat -p -d`, and --send against
// `lp -o raw`, from the start of the program to the printer's having the bytes. Printed as a
// table of their own.
void cups_rows(const std::string& zokprint);

}  // namespace zok::bench
