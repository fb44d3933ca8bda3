#include "pc/linux/printers/cups_printer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/linux/printers/child_call.h"
#include "pc/linux/printers/cups_library.h"
#include "pc/linux/printers/cups_status.h"
#include "pc/linux/printers/job_name.h"
#include "pc/linux/printers/lpoptions.h"
#include "pc/linux/printers/lpoptions_file.h"
#include "pc/linux/printers/printer_status.h"
#include "pc/linux/sys/write_all.h"
#include "pc/linux/terminal/shown_setting.h"

namespace zok {

namespace {
using Clock = Waiter::Clock;

constexpr std::uint8_t refused = bios_status::io_error;                              // the server is there and says no
constexpr std::uint8_t unreachable = bios_status::io_error | bios_status::time_out;  // no server, or no such queue
constexpr std::uint8_t not_printed = bios_status::selected | bios_status::time_out;

constexpr std::uint16_t ipp_port = 631;  // IANA's port for IPP
constexpr auto job_poll_interval = std::chrono::milliseconds(50);

// A transport is made only once libcups has loaded (open_cups_printer).
const CupsLibrary& cups() {
  std::string unused;
  return *cups_library(unused);
}

struct HttpClose {
  void operator()(http_t* http) const { cups().httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
  void operator()(ipp_t* ipp) const { cups().ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// The panel owns the terminal: libcups must never ask for a password on it. A server that
// wants one refuses the request instead.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// libcups takes a connection to any server but its default one for a connection to the
// printer itself, and then looks for the queue at the queue's device URI: the queue's server
// is made the default first. (The default is kept for each thread.)
void use_server(const CupsDestination& destination) {
  if (!destination.server) {
    cups().cupsSetServer(nullptr);  // CUPS_SERVER, client.conf or the local scheduler
    return;
  }
  cups().cupsSetServer(host_port_text(*destination.server).c_str());
}

// A connection whose every read and write gives up after the request deadline.
Http connect_to(const CupsDestination& destination, const Timing& timing) {
  cups().cupsSetPasswordCB2(no_password, nullptr);
  use_server(destination);
  const auto deadline_ms = static_cast<int>(timing.cups_request.count());
  Http http(cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr, AF_UNSPEC, cups().cupsEncryption(), 1,
                                deadline_ms, nullptr));
  if (http) cups().httpSetTimeout(http.get(), deadline_ms / 1000.0, nullptr, nullptr);
  return http;
}

// The server reads only the resource of these URIs; CUPS's own clients name the host so.
std::string printer_uri(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups().ippPort(),
                          "/printers/%s", queue.c_str());
  return uri;
}

std::string job_uri(int job) { return "ipp://localhost/jobs/" + std::to_string(job); }

// A request's outcome when it brought no answer to use.
std::uint8_t failed(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return refused;
    default: return unreachable;
  }
}

// Whether the job is still to be printed (pending, held, processing or stopped). A job the
// server no longer knows is done; one it does not answer for is taken to be still there.
bool job_active(http_t* http, int job) {
  Ipp request(cups().ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES));
  cups().ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, job_uri(job).c_str());
  cups().ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                      cups().cupsUser());
  cups().ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
  const Ipp response(cups().cupsDoRequest(http, request.release(), "/"));
  if (!response) return true;
  ipp_attribute_t* state = cups().ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
  return state != nullptr && cups().ippGetInteger(state, 0) < IPP_JSTATE_CANCELED;
}

// The job to stream the bytes into; 0 when the server makes none. This is what
// cupsCreateJob asks, without its search for the queue among every destination it can
// find, which holds the default connection's minute-long time-outs and browses the network
// when the queue is not there.
int create_job(http_t* http, const std::string& queue, const std::string& name) {
  Ipp request(cups().ippNewRequest(IPP_OP_CREATE_JOB));
  cups().ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                      printer_uri(queue).c_str());
  cups().ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                      cups().cupsUser());
  cups().ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
  const Ipp response(cups().cupsDoRequest(http, request.release(), ("/printers/" + queue).c_str()));
  ipp_attribute_t* id = response ? cups().ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER) : nullptr;
  return id ? cups().ippGetInteger(id, 0) : 0;
}

std::string failure_words(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND: return "no such queue on the CUPS server";
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return "refused by the CUPS server (not authorized)";
    default: return "no answer from the CUPS server";
  }
}

CupsQueue::State queue_state(int printer_state) {
  switch (printer_state) {
    case IPP_PSTATE_PROCESSING: return CupsQueue::State::processing;
    case IPP_PSTATE_STOPPED: return CupsQueue::State::stopped;
    default: return CupsQueue::State::idle;
  }
}

// Each command's bytes become one raw job when the program is about to wait; the job that
// was sent last counts as busy until the server has done with it.
class CupsPrinter final : public PrinterTransport {
 public:
  CupsPrinter(CupsDestination destination, const Timing& timing)
      : destination_(std::move(destination)), timing_(timing) {}

  std::uint8_t status() override { return cups_queue_status(destination_, timing_, job_of_ours_, state_, waiter()); }
  std::uint8_t init() override { return bios_status::ready; }  // a queue has no reset line
  std::uint8_t send(std::uint8_t byte) override {
    held_.push_back(byte);
    return bios_status::ready;
  }
  bool deliver() override {
    if (held_.empty()) return true;
    // In the panel a job that failed is not reported.
    const CupsJob job = cups_print(destination_, held_, timing_, waiter());
    job_of_ours_ = job.id;
    held_.clear();
    if (job.status == bios_status::ready) return true;
    state_ = job.status == not_printed ? "the job was not printed by the deadline and was cancelled"
                                       : "the CUPS server refused the job or could not be reached";
    return false;
  }
  std::string name() const override { return cups_name(destination_); }
  std::string state() const override { return state_; }

 private:
  CupsDestination destination_;
  Timing timing_;
  std::vector<std::uint8_t> held_;
  int job_of_ours_ = 0;
  std::string state_;
};

// CUPS's rule for printer names (lpadmin): printable, without blanks, / \ ? ' " # and @,
// at most 127 bytes. The name goes into the URI of every request.
std::string queue_name_fault(std::string_view queue) {
  if (queue.empty()) return "no queue is named";
  if (queue.size() > 127) return "a queue name has at most 127 characters";
  for (char c : queue) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 127) return "a queue name has no blanks or control characters";
    if (std::string_view("/\\?'\"#").find(c) != std::string_view::npos) {
      return std::string("a queue name has no ") + c + " in it";
    }
  }
  return "";
}

std::uint8_t queue_status_here(const CupsDestination& destination, const Timing& timing, int& job_of_ours,
                               std::string& words) {
  const Http http = connect_to(destination, timing);
  if (!http) {
    words = "no answer from the CUPS server";
    return unreachable;
  }
  CupsQueue queue;
  if (job_of_ours != 0) {
    queue.our_job_active = job_active(http.get(), job_of_ours);
    if (!queue.our_job_active) job_of_ours = 0;
  }
  static const char* const wanted[] = {"printer-state", "printer-state-reasons", "printer-is-accepting-jobs",
                                       "printer-state-message"};
  Ipp request(cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
  cups().ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                      printer_uri(destination.queue).c_str());
  cups().ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", std::size(wanted),
                       nullptr, wanted);
  const Ipp response(cups().cupsDoRequest(http.get(), request.release(), "/"));
  const ipp_status_t answer = response ? cups().ippGetStatusCode(response.get()) : cups().cupsLastError();
  if (!response || answer >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
    words = failure_words(answer);
    return failed(answer);
  }
  if (ipp_attribute_t* state = cups().ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM)) {
    queue.state = queue_state(cups().ippGetInteger(state, 0));
  }
  if (ipp_attribute_t* accepting =
          cups().ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
    queue.accepting = cups().ippGetBoolean(accepting, 0) != 0;
  }
  if (ipp_attribute_t* reasons = cups().ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < cups().ippGetCount(reasons); ++i)
      queue.reasons.emplace_back(cups().ippGetString(reasons, i, nullptr));
  }
  if (ipp_attribute_t* message = cups().ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT)) {
    if (const char* text = cups().ippGetString(message, 0, nullptr)) queue.message = text;
  }
  const std::uint8_t status = cups_status(queue);
  words = std::string(bios_status_words(status)) + ": " + cups_queue_words(queue);
  return status;
}

// A job id as the child hands it to the parent.
std::string id_bytes(int id) {
  std::string bytes(sizeof id, '\0');
  std::memcpy(bytes.data(), &id, sizeof id);
  return bytes;
}

int id_of(std::string_view bytes) {
  int id = 0;
  std::memcpy(&id, bytes.data(), sizeof id);
  return id;
}

// The job as cups_print makes it, in the child: the id goes to the parent as soon as the
// server has made the job (so that a job cut short can still be cancelled), then its status.
CupsJob print_here(const CupsDestination& destination, std::span<const std::uint8_t> bytes, const Timing& timing,
                   int parent) {
  const Http http = connect_to(destination, timing);
  if (!http) return {0, unreachable};
  const std::string name = job_name(bytes);
  const char* queue = destination.queue.c_str();
  CupsJob job{create_job(http.get(), destination.queue, name), refused};
  write_all(parent, id_bytes(job.id));
  if (job.id == 0) {
    job.status = failed(cups().cupsLastError());
    return job;
  }
  const auto deadline = Clock::now() + timing.cups_job;
  const bool sent =
      cups().cupsStartDocument(http.get(), queue, job.id, name.c_str(), CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE &&
      cups().cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
          HTTP_STATUS_CONTINUE &&
      cups().cupsFinishDocument(http.get(), queue) < IPP_STATUS_REDIRECTION_OTHER_SITE;
  if (!sent) {
    cups().cupsCancelJob2(http.get(), queue, job.id, 0);
    return job;
  }
  while (job_active(http.get(), job.id)) {
    if (Clock::now() >= deadline) {
      cups().cupsCancelJob2(http.get(), queue, job.id, 0);
      job.status = not_printed;
      return job;
    }
    plain_waiter().wait(-1, 0, Clock::now() + job_poll_interval);  // not the terminal: the parent reads it
  }
  job.status = bios_status::ready;
  return job;
}
}  // namespace

// Each asks in a child process, which is killed at the deadline (child_call.h).
std::uint8_t cups_queue_status(const CupsDestination& destination, const Timing& timing, int& job_of_ours,
                               std::string& words, Waiter& waiter) {
  const ChildCall call = call_in_child(
      timing.cups_request,
      [&](int parent) {
        int job = job_of_ours;
        std::string told;
        const std::uint8_t status = queue_status_here(destination, timing, job, told);
        write_all(parent, static_cast<char>(status) + id_bytes(job) + told);
      },
      waiter);
  if (!call.finished || call.output.size() < 1 + sizeof(int)) {
    words = "no answer from the CUPS server by the deadline";
    return unreachable;
  }
  job_of_ours = id_of(std::string_view(call.output).substr(1));
  words = call.output.substr(1 + sizeof(int));
  return static_cast<std::uint8_t>(call.output[0]);
}

CupsJob cups_print(const CupsDestination& destination, std::span<const std::uint8_t> bytes, const Timing& timing,
                   Waiter& waiter) {
  // To make the job and send its bytes, the wait to see it printed, and its cancelling.
  const auto deadline = timing.cups_request + timing.cups_job + timing.cups_request;
  const ChildCall call = call_in_child(
      deadline,
      [&](int parent) {
        const CupsJob job = print_here(destination, bytes, timing, parent);
        write_all(parent, std::string(1, static_cast<char>(job.status)));
      },
      waiter);
  const std::string_view told = call.output;
  if (told.size() > sizeof(int)) return {id_of(told), static_cast<std::uint8_t>(told[sizeof(int)])};
  const int id = told.size() == sizeof(int) ? id_of(told) : 0;
  if (id == 0) return {0, unreachable};
  // Cut short after the server made the job: it must not come out later, ahead of another.
  call_in_child(
      timing.cups_request,
      [&](int) {
        if (const Http http = connect_to(destination, timing)) {
          cups().cupsCancelJob2(http.get(), destination.queue.c_str(), id, 0);
        }
      },
      waiter);
  return {id, not_printed};
}

namespace {
// The Default line of an lpoptions file; a file that is skipped is told on standard error,
// before the screen starts.
std::string lpoptions_file_default(const std::string& path) {
  std::string skipped;
  const std::string text = read_lpoptions(path, skipped);
  if (!skipped.empty())
    std::fputs(("zokprint: " + shown_setting(path) + " is skipped: " + skipped + "\n").c_str(), stderr);
  return lpoptions_default(text);
}

// The queue the local lp defaults name, without asking a server: LPDEST, then PRINTER (but not
// "lp", which CUPS takes for no choice at all), then the Default line of the user's
// lpoptions, then of the system's.
std::string local_default_queue() {
  if (const char* lpdest = std::getenv("LPDEST"); lpdest && *lpdest) return lpdest;
  if (const char* printer = std::getenv("PRINTER"); printer && *printer && std::string_view(printer) != "lp")
    return printer;
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::string queue = lpoptions_file_default(std::string(home) + "/.cups/lpoptions");
    if (!queue.empty()) return queue;
  }
  const char* server_root = std::getenv("CUPS_SERVERROOT");
  return lpoptions_file_default(std::string(server_root && *server_root ? server_root : "/etc/cups") + "/lpoptions");
}

// The printer-name of each printer in the server's answer to a request for them (the default
// destination, every destination), asked in a child by the request's deadline; none when the
// server does not answer. The child hands the names over each ended by a NUL, which no name
// holds.
std::vector<std::string> printer_names(const CupsDestination& destination, ipp_op_t operation, const Timing& timing) {
  const ChildCall call = call_in_child(
      timing.cups_request,
      [&](int parent) {
        const Http http = connect_to(destination, timing);
        if (!http) return;
        Ipp request(cups().ippNewRequest(operation));
        static const char* const wanted[] = {"printer-name"};
        cups().ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                             std::size(wanted), nullptr, wanted);
        const Ipp response(cups().cupsDoRequest(http.get(), request.release(), "/"));
        if (!response) return;
        for (ipp_attribute_t* name = cups().ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
             name != nullptr; name = cups().ippFindNextAttribute(response.get(), "printer-name", IPP_TAG_NAME)) {
          if (const char* queue = cups().ippGetString(name, 0, nullptr)) write_all(parent, std::string(queue) + '\0');
        }
      },
      plain_waiter());
  std::vector<std::string> names;
  if (!call.finished) return names;
  for (std::size_t start = 0, end; (end = call.output.find('\0', start)) != std::string::npos; start = end + 1) {
    names.push_back(call.output.substr(start, end - start));
  }
  return names;
}

// What the server calls its default destination (CUPS-Get-Default); empty when it has none
// or does not answer.
std::string server_default_queue(const CupsDestination& destination, const Timing& timing) {
  const std::vector<std::string> names = printer_names(destination, IPP_OP_CUPS_GET_DEFAULT, timing);
  return names.empty() ? "" : names.front();
}
}  // namespace

std::string cups_name(const CupsDestination& destination) {
  std::string name = "cups:" + destination.queue;
  if (destination.server) name += "@" + host_port_text(*destination.server);
  return name;
}

std::string cups_default_queue(const Timing& timing) {
  std::string queue(destination_queue(local_default_queue()));
  if (!queue.empty()) return queue;
  std::string unused;
  return cups_library(unused) ? server_default_queue({"", std::nullopt}, timing) : "";
}

std::vector<std::string> cups_queues(const Timing& timing) {
  std::string unused;
  if (!cups_library(unused)) return {};
  std::vector<std::string> queues;
  for (std::string& name : printer_names({"", std::nullopt}, IPP_OP_CUPS_GET_PRINTERS, timing)) {
    if (queue_name_fault(name).empty()) queues.push_back(std::move(name));
  }
  return queues;
}

std::unique_ptr<PrinterTransport> open_cups_printer(std::string_view where, const Timing& timing, std::string& error) {
  const auto at = where.find('@');
  const std::string_view named = where.substr(0, at);
  CupsDestination destination{std::string(destination_queue(named)), std::nullopt};
  std::string fault;
  if (at != std::string_view::npos) {
    destination.server = parse_host_port(where.substr(at + 1), ipp_port, fault);
    if (!destination.server) fault = "the server: " + fault;
  }
  if (fault.empty() && named.starts_with("/")) fault = "no queue is named before the instance";
  if (fault.empty() && !destination.queue.empty()) fault = queue_name_fault(destination.queue);
  if (!fault.empty()) {
    error = shown_setting("cups:" + std::string(where)) + ": " + fault +
            ": give cups:QUEUE or cups:QUEUE@SERVER, such as cups:epson or cups:epson@printhost:631";
    return nullptr;
  }
  if (!cups_library(fault)) {
    error = shown_setting("cups:" + std::string(where)) + ": " + fault;
    return nullptr;
  }
  // No queue: the default destination, the one lp would use (of the server, when one is given).
  if (destination.queue.empty()) {
    destination.queue = destination.server ? server_default_queue(destination, timing) : cups_default_queue(timing);
    if (destination.queue.empty()) {
      error = shown_setting("cups:" + std::string(where)) +
              ": there is no CUPS default destination (LPDEST, PRINTER, lpoptions or " +
              "the server's default): give cups:QUEUE";
      return nullptr;
    }
    fault = queue_name_fault(destination.queue);
    if (!fault.empty()) {
      error = shown_setting("cups:" + std::string(where)) + ": the default destination \"" +
              shown_setting(destination.queue) + "\": " + fault;
      return nullptr;
    }
  }
  return std::make_unique<CupsPrinter>(std::move(destination), timing);
}

}  // namespace zok
