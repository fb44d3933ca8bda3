#pragma once

#include <string>

namespace zok {

// The text of an lpoptions file, read only as far as such a file deserves: one that is not
// there (or may not be read) reads empty; one that is no regular file (a FIFO, a device such
// as /dev/zero behind a link) or larger than 64 KiB is not read at all, and `skipped` says
// why. Its open does not wait for a FIFO's writer.
std::string read_lpoptions(const std::string& path, std::string& skipped);

}  // namespace zok
