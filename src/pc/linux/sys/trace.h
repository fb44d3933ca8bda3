#pragma once

#include <string>
#include <string_view>

namespace zok {

// The byte trace (ZOKPRINT_TRACE=FILE): every byte written to the terminal or read from it,
// and every call on the printer with its byte and the status it answered, as they pass, one
// line each: the seconds since the trace began, what passed, and the bytes, printable ASCII as
// it is and every other byte as \xNN (the backslash as \\). A report from a terminal we do not
// have can be read from it. What the signal handlers write on the way out is not traced.

// Starts the trace into the file at path, made anew and for the user alone; false, with the
// reason, when it cannot be made. Until then trace() writes nothing.
bool open_trace(const char* path, std::string& error);

// One line of the trace: `what` passed with these bytes ("to terminal", "from printer", ...).
void trace(std::string_view what, std::string_view bytes);

}  // namespace zok
