#include "pc/linux/printers/device_printer.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "pc/linux/printers/bounded_write.h"
#include "pc/linux/printers/printer_status.h"
#include "pc/linux/sys/unique_fd.h"
#include "pc/linux/terminal/shown_setting.h"

namespace zok {

namespace {
// Device numbers (include/uapi/linux/major.h): LP_MAJOR, and USB_CHAR_MAJOR, which usblp
// shares with the other USB class drivers; their minors are handed out from 0 under
// CONFIG_USB_DYNAMIC_MINORS (drivers/usb/core/file.c, usb_register_dev), so only the major
// tells. A non-printer on major 180 answers LPGETSTATUS with an error and reads as not ready.
constexpr unsigned lp_major = 6;
constexpr unsigned usb_major = 180;

// Status of a printer that cannot be reached now: I/O error, as with no printer at all.
constexpr std::uint8_t not_ready = bios_status::io_error;

enum class Device { lp, usblp, other };

Device device_kind(const struct stat& st) {
  if (!S_ISCHR(st.st_mode)) return Device::other;
  switch (major(st.st_rdev)) {
    case lp_major: return Device::lp;
    case usb_major: return Device::usblp;
    default: return Device::other;
  }
}

std::uint8_t bios_status(Device kind, int raw, bool timed_out) {
  return kind == Device::lp ? lp_bios_status(raw, timed_out) : usblp_bios_status(raw, timed_out);
}

// O_NONBLOCK lets lp's open succeed on a printer that is off line even when LPABORTOPEN is
// set (lp_open), and makes both drivers' writes return instead of waiting for ever.
constexpr int open_flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens the printer for one operation; empty, and why in `why`, when it is not there or is no
// printer now. The path is looked at first and opened only when it is a printer device: an
// open for writing is not harmless everywhere (a tape rewinds, a pipe's reader sees a writer).
// The device opened must be the one looked at.
UniqueFd open_device(const std::string& path, Device& kind, std::string& why) {
  struct stat seen {};
  if (::stat(path.c_str(), &seen) == 0) {
    kind = device_kind(seen);
    if (kind == Device::other) {
      why = "not a printer device any more";
      return {};
    }
  }
  UniqueFd fd(kind == Device::other ? -1 : ::open(path.c_str(), open_flags));
  struct stat opened {};
  if (!fd || ::fstat(fd.get(), &opened) != 0) {
    const int error = errno;
    // lp answers ENXIO and usblp ENODEV for a printer that is switched off or unplugged.
    if (error == ENOENT || error == ENODEV || error == ENXIO)
      why = "off or not there";
    else if (error == EBUSY)
      why = "busy: another program has it open";
    else
      why = std::strerror(error);
    return {};
  }
  if (device_kind(opened) != kind || opened.st_rdev != seen.st_rdev) {
    why = "not a printer device any more";
    return {};
  }
  return fd;
}

bool read_status(const UniqueFd& fd, int& raw) { return ::ioctl(fd.get(), LPGETSTATUS, &raw) == 0; }

// The device is opened afresh for each status read, reset and delivery and closed right
// after: both drivers allow one opener at a time (lp_open and usblp_open answer EBUSY), so a
// spooler can have the printer between commands, and a printer unplugged and plugged in
// again is found again.
class DevicePrinter final : public PrinterTransport {
 public:
  DevicePrinter(std::string path, std::chrono::milliseconds stall_limit)
      : path_(std::move(path)), stall_limit_(stall_limit) {}

  std::uint8_t status() override {
    deliver();  // a status read after bytes is about the printer after them
    Device kind = Device::other;
    const UniqueFd fd = open_device(path_, kind, state_);
    if (!fd) return last_ = not_ready;
    int raw = 0;
    if (!read_status(fd, raw)) {
      state_ = "off or not there";
      return last_ = not_ready;
    }
    raw_ = raw;
    last_ = bios_status(kind, raw, false);
    state_ = bios_status_words(last_);
    return last_;
  }

  // lp's LPRESET pulses the port's INIT line (lp_reset), as the BIOS does. usblp offers only
  // the class request SOFT_RESET, which resets its pipes rather than the printer.
  std::uint8_t init() override {
    deliver();
    Device kind = Device::other;
    std::string why;
    const UniqueFd fd = open_device(path_, kind, why);
    if (!fd) return last_ = not_ready;
    if (kind != Device::lp) return last_;
    int raw = 0;
    if (::ioctl(fd.get(), LPRESET, 0UL) != 0 || !read_status(fd, raw)) return last_ = not_ready;
    raw_ = raw;
    return last_ = bios_status(kind, raw, false);
  }

  // The bytes of one command go out together when the program next waits, so a send
  // returns the status last seen.
  std::uint8_t send(std::uint8_t byte) override {
    held_.push_back(byte);
    return last_;
  }

  // A printer that is gone, or takes nothing within the stall limit, loses the rest of the
  // command without a word, as with the BIOS time-out.
  bool deliver() override {
    if (held_.empty()) return true;
    const std::vector<std::uint8_t> bytes = std::move(held_);
    held_.clear();
    Device kind = Device::other;
    const UniqueFd fd = open_device(path_, kind, state_);
    if (!fd) {
      last_ = not_ready;
      return false;
    }
    // lp: with O_NONBLOCK alone, a printer reporting an error still costs a 10 s sleep in the
    // driver (lp_check_status -> lp_error) unless LP_ABORT is set. The flag outlives our
    // descriptor (lp_release leaves it), so it is cleared again for the next user.
    const bool lp = kind == Device::lp;
    if (lp) ::ioctl(fd.get(), LPABORT, 1UL);
    const BoundedWrite written =
        write_bounded(fd.get(), bytes, stall_limit_, lp ? Backpressure::retry : Backpressure::poll, waiter());
    if (lp) ::ioctl(fd.get(), LPABORT, 0UL);
    // Closing cancels a usblp transfer still pending (usblp_release -> usblp_unlink_urbs).
    if (written.end == BoundedWrite::End::done) return true;
    last_ = bios_status(kind, raw_, true);
    state_ = bios_status_words(last_);
    return false;
  }

  std::string name() const override { return path_; }
  std::string state() const override { return state_; }

 private:
  std::string path_;
  std::chrono::milliseconds stall_limit_;
  std::vector<std::uint8_t> held_;
  int raw_ = 0;  // the last status read from the device
  std::uint8_t last_ = not_ready;
  std::string state_;
};

std::string group_name(gid_t gid) {
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->gr_name;
  return std::to_string(gid);
}

// A file or a pipe given as the printer was meant as file:PATH, given the same way.
std::string not_a_printer(const std::string& device, std::string_view origin, const struct stat& st) {
  const std::string path = std::string(origin) + shown_setting(device);
  const std::string file_hint =
      origin.empty() ? "" : "; to print into a file, use " + std::string(origin) + "file:" + shown_setting(device);
  if (S_ISREG(st.st_mode)) return path + " is a regular file, not a printer device" + file_hint;
  if (S_ISFIFO(st.st_mode)) return path + " is a named pipe, not a printer device" + file_hint;
  std::string what;
  if (S_ISDIR(st.st_mode))
    what = "a directory";
  else if (S_ISCHR(st.st_mode))
    what = "the character device " + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  else if (S_ISBLK(st.st_mode))
    what = "a block device";
  else
    what = "a socket";
  return path + " is " + what + ", not a parallel (lp, major 6) or USB (usblp, major 180) printer device";
}
}  // namespace

std::unique_ptr<PrinterTransport> open_device_printer(std::string_view where, std::string_view origin,
                                                      const Timing& timing, std::string& error) {
  std::string path(where);
  // What the path is comes first: only a printer device is opened, to see whether we may.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int stat_error = errno;
    if (stat_error == ENOENT) {  // unplugged
      return std::make_unique<DevicePrinter>(std::move(path), timing.printer_stall);
    }
    error = std::string(origin) + shown_setting(path) + ": " + std::strerror(stat_error);
    return nullptr;
  }
  if (device_kind(st) == Device::other) {
    error = not_a_printer(path, origin, st);
    return nullptr;
  }
  const UniqueFd fd(::open(path.c_str(), open_flags));
  const int open_error = fd ? 0 : errno;
  if (open_error == EACCES || open_error == EPERM) {
    error = std::string(origin) + shown_setting(path) + ": no permission to write to the printer (" +
            std::strerror(open_error) + "); you may need to be in the group \"" + group_name(st.st_gid) +
            "\" that owns it, then log in again";
    return nullptr;
  }
  // Any other failure to open (ENODEV unplugged, ENXIO no port, EBUSY in use) is a printer
  // that is not ready now.
  return std::make_unique<DevicePrinter>(std::move(path), timing.printer_stall);
}

}  // namespace zok
