#include "pc/linux/printers/cups_printer.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/linux/printers/cups_library.h"
#include "pc/linux/printers/cups_status.h"
#include "pc/linux/printers/job_name.h"
#include "pc/linux/printers/lpoptions.h"
#include "pc/linux/printers/lpoptions_file.h"
#include "pc/linux/printers/printer_status.h"
#include "pc/linux/sys/unique_fd.h"
#include "pc/linux/sys/write_all.h"
#include "pc/linux/terminal/shown_setting.h"

namespace zok {

namespace {
using Clock = Waiter::Clock;
using std::chrono::milliseconds;

constexpr std::uint8_t refused = bios_status::io_error;                              // the server is there and says no
constexpr std::uint8_t unreachable = bios_status::io_error | bios_status::time_out;  // no server, or no such queue
constexpr std::uint8_t not_printed = bios_status::selected | bios_status::time_out;

constexpr std::uint16_t ipp_port = 631;  // IANA's port for IPP
// A job's state is asked this soon after its bytes went, then again after a sixteenth of the
// time it has taken so far, within these bounds: the end of a job of a few milliseconds is
// seen within about one, that of a long one within a sixteenth of its time, and the server is
// asked forty times a second at most.
constexpr milliseconds first_poll(1);
constexpr milliseconds longest_poll(25);
constexpr int poll_fraction = 16;

constexpr const char* not_printed_words = "the job was not printed by the deadline and was cancelled";
constexpr const char* no_answer_by_deadline = "no answer from the CUPS server by the deadline";

// Called only where libcups has loaded: in a session's child once it has loaded it (answer),
// and in the program for what the sessions do not ask.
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

// What a child hands its parent: fields one after another, each its length and its bytes, so
// that a name from a server, whatever it holds, stays one field.
void put(std::string& out, std::string_view field) {
  const auto size = static_cast<std::uint32_t>(field.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out.append(field);
}

void put(std::string& out, int number) { put(out, std::to_string(number)); }

class Fields {
 public:
  explicit Fields(std::string_view text) : rest_(text) {}
  // The next field; none when the child ended before it had written it whole.
  std::optional<std::string> text() {
    std::uint32_t size = 0;
    if (rest_.size() < sizeof size) return std::nullopt;
    std::memcpy(&size, rest_.data(), sizeof size);
    if (rest_.size() - sizeof size < size) return std::nullopt;
    std::string field(rest_.substr(sizeof size, size));
    rest_.remove_prefix(sizeof size + size);
    return field;
  }
  std::optional<int> number() {
    const std::optional<std::string> field = text();
    if (!field) return std::nullopt;
    return std::atoi(field->c_str());
  }

 private:
  std::string_view rest_;
};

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

// Why no connection could be made to the server. libcups tells only that its connect failed,
// so a connect of our own finds the error: a refusal comes at once, and a server that says
// nothing has had its time already.
std::string unreached_words(std::string server, int port) {
  constexpr int probe_ms = 100;
  sockaddr_storage address{};
  socklen_t size = 0;
  if (server.starts_with("/")) {
    auto& local = reinterpret_cast<sockaddr_un&>(address);
    local.sun_family = AF_UNIX;
    if (server.size() >= sizeof local.sun_path)
      return "the CUPS server could not be reached (its socket's path is too long)";
    std::memcpy(local.sun_path, server.c_str(), server.size() + 1);
    size = sizeof local;
  } else {
    if (server.starts_with("[") && server.ends_with("]")) server = server.substr(1, server.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(server.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
      return "the CUPS server's address could not be found";
    }
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    size = found->ai_addrlen;
    ::freeaddrinfo(found);
  }
  const UniqueFd fd(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  int error = 0;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) error = errno;
  if (error == EINPROGRESS) {
    pollfd pending{fd.get(), POLLOUT, 0};
    socklen_t length = sizeof error;
    if (::poll(&pending, 1, probe_ms) == 1) ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
  }
  switch (error) {
    case ECONNREFUSED: return "the CUPS server refused the connection";
    case 0:  // it answers now
    case EINPROGRESS:
    case ETIMEDOUT: return "no answer from the CUPS server";
    default: return std::string("the CUPS server could not be reached (") + std::strerror(error) + ")";
  }
}

struct Connection {
  Http http;
  std::string failure;  // without a connection, why
};

// A connection whose every read and write gives up after the request deadline.
Connection connect_to(const CupsDestination& destination, const Timing& timing) {
  cups().cupsSetPasswordCB2(no_password, nullptr);
  use_server(destination);
  const auto deadline_ms = static_cast<int>(timing.cups_request.count());
  Connection connection{Http(cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr, AF_UNSPEC,
                                                 cups().cupsEncryption(), 1, deadline_ms, nullptr)),
                        ""};
  if (!connection.http) {
    connection.failure = unreached_words(cups().cupsServer(), cups().ippPort());
    return connection;
  }
  cups().httpSetTimeout(connection.http.get(), deadline_ms / 1000.0, nullptr, nullptr);
  return connection;
}

// A session's connection, in its child: kept from one request to the next (libcups makes it
// anew when the server has closed it meanwhile).
class Link {
 public:
  Link(CupsDestination destination, const Timing& timing) : destination_(std::move(destination)), timing_(timing) {}

  // The connection; null, with why there is none.
  http_t* get(std::string& failure) {
    if (!connection_.http) connection_ = connect_to(destination_, timing_);
    failure = connection_.failure;
    return connection_.http.get();
  }
  void drop() { connection_.http.reset(); }
  const CupsDestination& destination() const { return destination_; }
  const Timing& timing() const { return timing_; }

 private:
  CupsDestination destination_;
  Timing timing_;
  Connection connection_;
};

// The server reads only the resource of these URIs; CUPS's own clients name the host so.
std::string printer_uri(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups().ippPort(),
                          "/printers/%s", queue.c_str());
  return uri;
}

std::string job_uri(int job) { return "ipp://localhost/jobs/" + std::to_string(job); }

// A request about the queue or a job of ours, from the user.
Ipp request_about(ipp_op_t operation, const char* uri_name, const std::string& uri) {
  Ipp request(cups().ippNewRequest(operation));
  cups().ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, uri_name, nullptr, uri.c_str());
  cups().ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                      cups().cupsUser());
  return request;
}

void ask_for(ipp_t* request, std::span<const char* const> wanted) {
  cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       static_cast<int>(wanted.size()), nullptr, wanted.data());
}

bool asks_password(ipp_status_t status) {
  return status == IPP_STATUS_ERROR_NOT_AUTHENTICATED || status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
}

// A request's outcome when it brought no answer to use.
std::uint8_t failed(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS: return refused;
    default: return unreachable;
  }
}

std::string failure_words(ipp_status_t status) {
  if (asks_password(status)) return "the server asks for a password";
  switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND: return "no such queue on the CUPS server";
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED: return "refused by the CUPS server (not authorized)";
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS: return "the queue is not accepting jobs";
    default: return "no answer from the CUPS server";
  }
}

// Each group of `tag` in the answer: `start` before its first attribute, then `take` with each.
template <typename Start, typename Take>
void each_group(ipp_t* response, ipp_tag_t tag, Start start, Take take) {
  bool open = false;
  for (ipp_attribute_t* a = cups().ippFirstAttribute(response); a != nullptr; a = cups().ippNextAttribute(response)) {
    const char* name = cups().ippGetName(a);
    if (name == nullptr || cups().ippGetGroupTag(a) != tag) {
      open = false;
      continue;
    }
    if (!open) start();
    open = true;
    take(a, std::string_view(name));
  }
}

std::vector<std::string> strings_of(ipp_attribute_t* a) {
  std::vector<std::string> values;
  for (int i = 0; i < cups().ippGetCount(a); ++i) {
    if (const char* value = cups().ippGetString(a, i, nullptr)) values.emplace_back(value);
  }
  return values;
}

CupsQueue::State queue_state(int printer_state) {
  switch (printer_state) {
    case IPP_PSTATE_PROCESSING: return CupsQueue::State::processing;
    case IPP_PSTATE_STOPPED: return CupsQueue::State::stopped;
    default: return CupsQueue::State::idle;
  }
}

// What the server tells of a queue, in these attributes.
constexpr const char* queue_attributes[] = {
    "printer-name",
    "printer-state",
    "printer-state-reasons",
    "printer-is-accepting-jobs",
    "printer-state-message",
    "uri-authentication-supported",  // what a job needs: none, requesting-user-name, or a login
    "requesting-user-name-allowed",
    "requesting-user-name-denied",
};

struct QueueAnswer {
  std::string name;
  CupsQueue queue;
};

// The queues the answer describes, one for each printer group.
std::vector<QueueAnswer> queues_in(ipp_t* response) {
  std::vector<QueueAnswer> queues;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
  const std::string user = cups().cupsUser();
  const auto close_last = [&] {
    if (!queues.empty() && cups_user_refused(user, allowed, denied)) queues.back().queue.refused_user = user;
    allowed.clear();
    denied.clear();
  };
  each_group(
      response, IPP_TAG_PRINTER,
      [&] {
        close_last();
        queues.emplace_back();
      },
      [&](ipp_attribute_t* a, std::string_view name) {
        CupsQueue& queue = queues.back().queue;
        if (name == "printer-name") {
          if (const char* text = cups().ippGetString(a, 0, nullptr)) queues.back().name = text;
        } else if (name == "printer-state") {
          queue.state = queue_state(cups().ippGetInteger(a, 0));
        } else if (name == "printer-is-accepting-jobs") {
          queue.accepting = cups().ippGetBoolean(a, 0) != 0;
        } else if (name == "printer-state-reasons") {
          queue.reasons = strings_of(a);
        } else if (name == "printer-state-message") {
          if (const char* text = cups().ippGetString(a, 0, nullptr)) queue.message = text;
        } else if (name == "uri-authentication-supported") {
          for (const std::string& way : strings_of(a))
            queue.asks_password = queue.asks_password || (way != "none" && way != "requesting-user-name");
        } else if (name == "requesting-user-name-allowed") {
          allowed = strings_of(a);
        } else if (name == "requesting-user-name-denied") {
          denied = strings_of(a);
        }
      });
  close_last();
  return queues;
}

std::string queue_words(std::uint8_t status, const CupsQueue& queue) {
  return std::string(bios_status_words(status)) + ": " + cups_queue_words(queue);
}

// A job's state (ipp_jstate_t), 0 when the server does not answer for it. A job the server
// no longer knows is done.
int job_state(http_t* http, int job) {
  Ipp request = request_about(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", job_uri(job));
  static const char* const wanted[] = {"job-state"};
  ask_for(request.get(), wanted);
  const Ipp response(cups().cupsDoRequest(http, request.release(), "/"));
  if (!response) return 0;
  ipp_attribute_t* state = cups().ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
  return state ? cups().ippGetInteger(state, 0) : IPP_JSTATE_COMPLETED;
}

bool ended(int state) { return state >= IPP_JSTATE_CANCELED; }

// The job's state once it has ended, or the last one known when `until` comes first.
int wait_for_end(http_t* http, int job, Clock::time_point until) {
  const auto sent = Clock::now();
  for (;;) {
    const int state = job_state(http, job);
    const auto now = Clock::now();
    if (ended(state) || now >= until) return state;
    const auto pause = std::clamp<Clock::duration>((now - sent) / poll_fraction, first_poll, longest_poll);
    plain_waiter().wait(-1, 0, std::min(now + pause, until));  // not the terminal: the parent reads it
  }
}

// Cancels the job that did not print by the deadline, and tells what became of it: a job the
// server finished before the cancel took has printed.
CupsJob cancel_job(http_t* http, const std::string& queue, int id, Clock::time_point until) {
  cups().cupsCancelJob2(http, queue.c_str(), id, 0);
  if (wait_for_end(http, id, until) == IPP_JSTATE_COMPLETED) return {id, bios_status::ready, ""};
  return {id, not_printed, not_printed_words};
}

// Cancels the jobs of ours by this name that hold no document yet: what a Create-Job whose
// answer did not come may have made.
void cancel_unanswered_job(http_t* http, const std::string& queue, const std::string& name) {
  Ipp request = request_about(IPP_OP_GET_JOBS, "printer-uri", printer_uri(queue));
  cups().ippAddBoolean(request.get(), IPP_TAG_OPERATION, "my-jobs", 1);
  cups().ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  static const char* const wanted[] = {"job-id", "job-name", "number-of-documents"};
  ask_for(request.get(), wanted);
  const Ipp response(cups().cupsDoRequest(http, request.release(), "/"));
  if (!response) return;
  struct Found {
    int id = 0;
    std::string name;
    int documents = 0;
  };
  std::vector<Found> jobs;
  each_group(
      response.get(), IPP_TAG_JOB, [&] { jobs.emplace_back(); },
      [&](ipp_attribute_t* a, std::string_view attribute) {
        if (attribute == "job-id") jobs.back().id = cups().ippGetInteger(a, 0);
        if (attribute == "number-of-documents") jobs.back().documents = cups().ippGetInteger(a, 0);
        if (attribute == "job-name") {
          if (const char* text = cups().ippGetString(a, 0, nullptr)) jobs.back().name = text;
        }
      });
  for (const Found& job : jobs) {
    if (job.id > 0 && job.name == name && job.documents == 0) cups().cupsCancelJob2(http, queue.c_str(), job.id, 0);
  }
}

struct Created {
  int id = 0;  // 0: none
  bool answered = false;
  ipp_status_t status = IPP_STATUS_OK;
};

// The job to stream the bytes into. This is what cupsCreateJob asks, without its search for
// the queue among every destination it can find, which holds the default connection's
// minute-long time-outs and browses the network when the queue is not there.
Created create_job(http_t* http, const std::string& queue, const std::string& name) {
  Ipp request = request_about(IPP_OP_CREATE_JOB, "printer-uri", printer_uri(queue));
  cups().ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
  const Ipp response(cups().cupsDoRequest(http, request.release(), ("/printers/" + queue).c_str()));
  const ipp_status_t status = cups().cupsLastError();
  // No answer when libcups gave up waiting; a refusal is one, with or without an IPP message.
  Created created{0, response || failed(status) == refused || status == IPP_STATUS_ERROR_NOT_FOUND, status};
  ipp_attribute_t* id = response ? cups().ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER) : nullptr;
  if (id) created.id = cups().ippGetInteger(id, 0);
  return created;
}

// The queue's state, asked on the connection.
CupsCheck queue_check(http_t* http, const std::string& queue_name, bool our_job_active) {
  Ipp request = request_about(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", printer_uri(queue_name));
  ask_for(request.get(), queue_attributes);
  const Ipp response(cups().cupsDoRequest(http, request.release(), "/"));
  const ipp_status_t answer = response ? cups().ippGetStatusCode(response.get()) : cups().cupsLastError();
  std::vector<QueueAnswer> queues = response ? queues_in(response.get()) : std::vector<QueueAnswer>{};
  if (answer >= IPP_STATUS_REDIRECTION_OTHER_SITE || queues.empty()) {
    return {failed(answer), failure_words(answer), answer == IPP_STATUS_ERROR_NOT_FOUND};
  }
  CupsQueue& queue = queues.front().queue;
  queue.our_job_active = our_job_active;
  const std::uint8_t status = cups_status(queue);
  return {status, queue_words(status, queue), false};
}

CupsCheck queue_status_here(Link& link, int& job_of_ours) {
  std::string failure;
  http_t* http = link.get(failure);
  if (!http) return {unreachable, failure, false};
  bool our_job_active = false;
  if (job_of_ours != 0) {
    our_job_active = !ended(job_state(http, job_of_ours));
    if (!our_job_active) job_of_ours = 0;
  }
  return queue_check(http, link.destination().queue, our_job_active);
}

// The job as CupsSession::print makes it, in the child, told to the parent as it goes: the
// job's id as soon as the server has made it (so that a job cut short can still be
// cancelled), then its status and why it did not print. Done by `end`.
void print_here(Link& link, std::span<const std::uint8_t> bytes, Clock::time_point end,
                const ChildWorker::Tell& to_parent) {
  std::string told;
  const auto tell = [&](int id, std::uint8_t status, std::string_view words) {
    put(told, id);
    put(told, status);
    put(told, words);
    to_parent(told);
  };
  std::string failure;
  http_t* http = link.get(failure);
  if (!http) return tell(0, unreachable, failure);
  const std::string name = job_name(bytes);
  const std::string& queue = link.destination().queue;
  const Created created = create_job(http, queue, name);
  if (created.id == 0) {
    if (!created.answered) {
      // The server may still make the job after libcups gave up waiting for it to say so.
      link.drop();
      if (http_t* again = link.get(failure)) cancel_unanswered_job(again, queue, name);
    }
    return tell(0, failed(created.status), failure_words(created.status));
  }
  put(told, created.id);
  to_parent(told);
  told.clear();
  const auto deadline = Clock::now() + link.timing().cups_job;
  const bool sent = cups().cupsStartDocument(http, queue.c_str(), created.id, name.c_str(), CUPS_FORMAT_RAW, 1) ==
                        HTTP_STATUS_CONTINUE &&
                    cups().cupsWriteRequestData(http, reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
                        HTTP_STATUS_CONTINUE &&
                    cups().cupsFinishDocument(http, queue.c_str()) < IPP_STATUS_REDIRECTION_OTHER_SITE;
  if (!sent) {
    const ipp_status_t why = cups().cupsLastError();
    cups().cupsCancelJob2(http, queue.c_str(), created.id, 0);
    put(told, refused);
    put(told, failure_words(why));
    to_parent(told);
    return;
  }
  const int state = wait_for_end(http, created.id, deadline);
  CupsJob job{created.id, bios_status::ready, ""};
  if (!ended(state)) {
    job = cancel_job(http, queue, created.id, end);
  } else if (state == IPP_JSTATE_CANCELED) {
    job = {created.id, refused, "the job was cancelled on the CUPS server"};
  } else if (state == IPP_JSTATE_ABORTED) {
    job = {created.id, refused, "the CUPS server aborted the job"};
  }
  put(told, job.status);
  put(told, job.words);
  if (job.status == bios_status::ready) {
    // The queue as the job leaves it, for the check before the next command.
    const CupsCheck then = queue_check(http, queue, false);
    put(told, then.status);
    put(told, then.words);
  }
  to_parent(told);
}

// What a session's child is asked: the kind of request, then what it needs. A status check
// takes our job's id (0 for none); a print, the time by which the child is done and the
// bytes; a cancel, the job's id (0: the job the server may have made) and the bytes.
constexpr std::string_view ask_status = "status";
constexpr std::string_view ask_print = "print";
constexpr std::string_view ask_cancel = "cancel";

Clock::time_point time_from(const std::string& field) { return Clock::time_point(Clock::duration(std::stoll(field))); }

// What tells the parent that libcups could not be loaded, in place of whether the queue exists.
constexpr int no_libcups = 2;

// A request of the session's, in its child.
void answer(Link& link, std::string_view request, const ChildWorker::Tell& to_parent) {
  Fields asked(request);
  const std::optional<std::string> kind = asked.text();
  std::string told;
  if (std::string why; !cups_library(why)) {
    if (kind != ask_status) return;
    put(told, unreachable);
    put(told, 0);
    put(told, no_libcups);
    put(told, why);
    return to_parent(told);
  }
  if (kind == ask_status) {
    int job = asked.number().value_or(0);
    const CupsCheck check = queue_status_here(link, job);
    put(told, check.status);
    put(told, job);
    put(told, check.no_such_queue ? 1 : 0);
    put(told, check.words);
    to_parent(told);
  } else if (kind == ask_print) {
    const std::optional<std::string> end = asked.text();
    const std::optional<std::string> bytes = asked.text();
    if (!end || !bytes) return;
    print_here(link, std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), time_from(*end),
               to_parent);
  } else if (kind == ask_cancel) {
    const std::optional<int> id = asked.number();
    const std::optional<std::string> bytes = asked.text();
    std::string failure;
    http_t* http = id && bytes ? link.get(failure) : nullptr;
    if (!http) return;
    const std::string& queue = link.destination().queue;
    if (*id == 0) {
      cancel_unanswered_job(http, queue,
                            job_name(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size())));
    } else {
      const auto until =
          Clock::now() + link.timing().cups_request - std::min(link.timing().cups_request / 4, milliseconds(200));
      put(told, cancel_job(http, queue, *id, until).status);
      to_parent(told);
    }
  }
}

// What the server calls its default destination (CUPS-Get-Default): the name, or none and why.
struct ServerDefault {
  std::string queue;
  std::string problem;  // empty: it answered
};

ServerDefault server_default_queue(const CupsDestination& destination, const Timing& timing) {
  const ChildCall call = call_in_child(
      timing.cups_request,
      [&](int parent) {
        std::string told;
        const Connection connection = connect_to(destination, timing);
        if (!connection.http) {
          put(told, "");
          put(told, connection.failure);
          write_all(parent, told);
          return;
        }
        Ipp request(cups().ippNewRequest(IPP_OP_CUPS_GET_DEFAULT));
        static const char* const wanted[] = {"printer-name"};
        ask_for(request.get(), wanted);
        const Ipp response(cups().cupsDoRequest(connection.http.get(), request.release(), "/"));
        ipp_attribute_t* name =
            response ? cups().ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME) : nullptr;
        const char* queue = name ? cups().ippGetString(name, 0, nullptr) : nullptr;
        // NOT_FOUND is how a server says that it has no default.
        const ipp_status_t status = cups().cupsLastError();
        const bool answered = response || status == IPP_STATUS_ERROR_NOT_FOUND;
        put(told, queue ? queue : "");
        put(told, answered ? "" : failure_words(status));
        write_all(parent, told);
      },
      plain_waiter());
  Fields told(call.output);
  const std::optional<std::string> queue = told.text();
  const std::optional<std::string> problem = told.text();
  if (!call.finished || !queue || !problem) return {"", no_answer_by_deadline};
  return {*queue, *problem};
}

// CUPS's rule for printer names (lpadmin): printable, without blanks, / \ ? ' " # and @,
// at most 127 bytes. The name goes into the URI of every request.
std::string queue_name_fault(std::string_view queue) {
  if (queue.empty()) return "no queue is named";
  if (queue.size() > 127) return "a queue name has at most 127 characters";
  for (char c : queue) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 127) return "a queue name has no blanks or control characters";
    if (std::string_view("/\\?'\"#@").find(c) != std::string_view::npos) {
      return std::string("a queue name has no ") + c + " in it";
    }
  }
  return "";
}

// Each command's bytes become one raw job when the program is about to wait; the job that
// was sent last counts as busy until the server has done with it.
class CupsPrinter final : public PrinterTransport {
 public:
  // `opened`: the check made as the transport was opened, through `session`.
  CupsPrinter(CupsDestination destination, std::unique_ptr<CupsSession> session, CupsCheck opened)
      : destination_(std::move(destination)),
        session_(std::move(session)),
        opened_(std::move(opened)),
        opened_at_(Clock::now()) {}

  // What did not print is told at the end, as the file printer tells the bytes a file refused.
  ~CupsPrinter() override { std::fputs(end_message().c_str(), stderr); }

  std::string end_message() const override {
    if (lost_ == 0) return {};
    return "zokprint: " + std::to_string(lost_) + (lost_ == 1 ? " command" : " commands") + " did not reach " +
           shown_setting(name()) + ": " + shown_setting(lost_why_) + "\n";
  }

  std::uint8_t status() override {
    // The check made at the start, or as the last job left the queue, stands for a read that
    // comes at once (--status, --send, --printers): an answer of a few milliseconds ago is as
    // new as a request's own would be. A server that gave no answer by the deadline at the
    // start is not waited for again by a read soon after: the program waits for it once.
    const auto fresh_for = opened_ && opened_->words == no_answer_by_deadline ? unanswered_fresh_for : answer_fresh_for;
    const bool fresh = opened_ && Clock::now() - opened_at_ < fresh_for;
    CupsCheck check = fresh ? std::move(*opened_) : session_->status(job_of_ours_, waiter());
    opened_.reset();
    state_ = std::move(check.words);
    return check.status;
  }
  std::uint8_t init() override { return bios_status::ready; }  // a queue has no reset line
  std::uint8_t send(std::uint8_t byte) override {
    held_.push_back(byte);
    return bios_status::ready;
  }
  bool deliver() override {
    last_job_ = 0;
    if (held_.empty()) return true;
    CupsJob job = session_->print(held_, waiter());
    held_.clear();
    last_job_ = job.id;
    if (job.then) {
      opened_ = std::move(job.then);
      opened_at_ = Clock::now();
    }
    if (job.status == bios_status::ready) return true;
    job_of_ours_ = job.id;  // a job cancelled may still be winding down
    ++lost_;
    lost_why_ = state_ = job.words;
    return false;
  }
  std::string name() const override { return cups_name(destination_); }
  std::string state() const override { return state_; }
  std::string job_receipt() const override {
    if (last_job_ == 0) return {};
    return "request id is " + destination_.queue + "-" + std::to_string(last_job_) + " (1 file(s))";
  }

 private:
  static constexpr milliseconds answer_fresh_for{10};
  static constexpr milliseconds unanswered_fresh_for{100};
  CupsDestination destination_;
  std::unique_ptr<CupsSession> session_;
  std::optional<CupsCheck> opened_;
  Clock::time_point opened_at_;
  std::vector<std::uint8_t> held_;
  int job_of_ours_ = 0;
  int last_job_ = 0;  // the job of the last delivery, 0 for none
  std::string state_;
  int lost_ = 0;  // commands whose job did not print, since the start
  std::string lost_why_;
};
}  // namespace

CupsSession::CupsSession(CupsDestination destination, const Timing& timing)
    : destination_(std::move(destination)),
      timing_(timing),
      worker_([link = std::make_shared<Link>(destination_, timing_)](
                  std::string_view request, const ChildWorker::Tell& tell) { answer(*link, request, tell); }) {}

CupsCheck CupsSession::status(int& job_of_ours, Waiter& waiter) {
  std::string request;
  put(request, ask_status);
  put(request, job_of_ours);
  const ChildCall call = worker_.ask(request, Clock::now() + timing_.cups_request, waiter);
  Fields told(call.output);
  const std::optional<int> status = told.number();
  const std::optional<int> job = told.number();
  const std::optional<int> missing = told.number();
  const std::optional<std::string> words = told.text();
  if (!call.finished || !words) return {unreachable, no_answer_by_deadline, false};
  job_of_ours = *job;
  return {static_cast<std::uint8_t>(*status), *words, *missing == 1, *missing == no_libcups};
}

CupsJob CupsSession::print(std::span<const std::uint8_t> bytes, Waiter& waiter) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // To make the job and send its bytes, the wait to see it printed, and its cancelling.
  const auto end = Clock::now() + timing_.cups_request + timing_.cups_job + timing_.cups_request;
  // The child's own end comes first, so that it has told what became of a job it cancelled.
  const auto child_end = end - std::min(timing_.cups_request / 4, milliseconds(200));
  std::string request;
  put(request, ask_print);
  put(request, std::to_string(child_end.time_since_epoch().count()));
  put(request, text);
  const ChildCall call = worker_.ask(request, end, waiter);
  Fields told(call.output);
  const std::optional<int> id = told.number();
  const std::optional<int> status = told.number();
  const std::optional<std::string> words = told.text();
  if (words) {
    CupsJob job{*id, static_cast<std::uint8_t>(*status), *words, std::nullopt};
    const std::optional<int> then_status = told.number();
    if (std::optional<std::string> then_words = told.text(); then_status && then_words) {
      job.then = CupsCheck{static_cast<std::uint8_t>(*then_status), std::move(*then_words), false};
    }
    return job;
  }
  // Cut short. The job the server made, or may have made when it had not said so yet, must
  // not come out later, ahead of another. The child that was cut short is gone: this is a
  // new one's, on a new connection.
  std::string cancel;
  put(cancel, ask_cancel);
  put(cancel, id.value_or(0));
  put(cancel, text);
  const ChildCall cancelled = worker_.ask(cancel, Clock::now() + timing_.cups_request, waiter);
  if (!id) return {0, unreachable, no_answer_by_deadline};
  if (Fields(cancelled.output).number() == bios_status::ready) return {*id, bios_status::ready, ""};
  return {*id, not_printed, not_printed_words};
}

CupsCheck cups_queue_status(const CupsDestination& destination, const Timing& timing, int& job_of_ours,
                            Waiter& waiter) {
  return CupsSession(destination, timing).status(job_of_ours, waiter);
}

CupsJob cups_print(const CupsDestination& destination, std::span<const std::uint8_t> bytes, const Timing& timing,
                   Waiter& waiter) {
  return CupsSession(destination, timing).print(bytes, waiter);
}

std::string cups_name(const CupsDestination& destination) {
  std::string name = "cups:" + destination.queue;
  if (destination.server) name += "@" + host_port_text(*destination.server);
  return name;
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
CupsDefault local_default_queue() {
  if (const char* lpdest = std::getenv("LPDEST"); lpdest && *lpdest) {
    return {lpdest, "LPDEST=" + shown_setting(lpdest)};
  }
  if (const char* printer = std::getenv("PRINTER"); printer && *printer && std::string_view(printer) != "lp") {
    return {printer, "PRINTER=" + shown_setting(printer)};
  }
  std::vector<std::string> files;
  if (const char* home = std::getenv("HOME"); home && *home) files.push_back(std::string(home) + "/.cups/lpoptions");
  const char* server_root = std::getenv("CUPS_SERVERROOT");
  files.push_back(std::string(server_root && *server_root ? server_root : "/etc/cups") + "/lpoptions");
  for (const std::string& file : files) {
    std::string queue = lpoptions_file_default(file);
    if (!queue.empty()) return {queue, shown_setting(file) + ": Default " + shown_setting(queue)};
  }
  return {};
}

// The reason a queue cannot be this transport's, or the transport.
std::unique_ptr<PrinterTransport> open_queue(CupsDestination destination, const Timing& timing, std::string& reason) {
  int none = 0;
  auto session = std::make_unique<CupsSession>(destination, timing);
  CupsCheck check = session->status(none);
  if (check.no_libcups) {
    reason = check.words;
    return nullptr;
  }
  if (check.no_such_queue) {
    reason = "no such queue on the CUPS server";
    return nullptr;
  }
  return std::make_unique<CupsPrinter>(std::move(destination), std::move(session), std::move(check));
}
}  // namespace

CupsDefault cups_default_destination(const Timing& timing) {
  CupsDefault found = local_default_queue();
  found.queue = destination_queue(found.queue);  // an instance only chooses options
  std::string unused;
  if (!found.queue.empty() || !cups_library(unused)) return found;
  const ServerDefault server = server_default_queue({"", std::nullopt}, timing);
  if (server.queue.empty()) return {"", "", true, server.problem};
  return {server.queue, "the CUPS server's default destination \"" + shown_setting(server.queue) + "\"", true, ""};
}

CupsQueueList::CupsQueueList(const Timing& timing) : end_(Clock::now() + timing.cups_request) {
  std::string unused;
  if (!cups_library(unused)) return;
  run_ = std::make_unique<ChildRun>([timing](int parent) {
    const Connection connection = connect_to({"", std::nullopt}, timing);
    if (!connection.http) return;
    Ipp request(cups().ippNewRequest(IPP_OP_CUPS_GET_PRINTERS));
    ask_for(request.get(), queue_attributes);
    const Ipp response(cups().cupsDoRequest(connection.http.get(), request.release(), "/"));
    if (!response) return;
    std::string told;
    for (const QueueAnswer& answer : queues_in(response.get())) {
      const std::uint8_t status = cups_status(answer.queue);
      put(told, answer.name);
      put(told, status);
      put(told, queue_words(status, answer.queue));
    }
    write_all(parent, told);
  });
}

std::vector<ListedQueue> CupsQueueList::finish(Waiter& waiter) {
  std::vector<ListedQueue> queues;
  if (!run_) return queues;
  const ChildCall call = run_->finish(end_, waiter);
  run_.reset();
  if (!call.finished) return queues;
  Fields told(call.output);
  for (;;) {
    std::optional<std::string> name = told.text();
    const std::optional<int> status = told.number();
    std::optional<std::string> state = told.text();
    if (!name || !status || !state) return queues;
    // A name is the server's word for one of its queues, never a setting: one that CUPS itself
    // would refuse is shown as it came and asked nothing.
    const std::string fault = queue_name_fault(*name);
    if (fault.empty()) {
      queues.push_back({std::move(*name), std::move(*state), *status == bios_status::ready, true});
    } else {
      queues.push_back({std::move(*name), "not asked: " + fault, false, false});
    }
  }
}

namespace {
// The transport a setting's text after cups: names, or why there is none (without the setting).
std::unique_ptr<PrinterTransport> open_setting(std::string_view where, const Timing& timing, std::string& reason) {
  const auto at = where.find('@');
  const std::string_view named = where.substr(0, at);
  CupsDestination destination{std::string(destination_queue(named)), std::nullopt};
  if (at != std::string_view::npos) {
    destination.server = parse_host_port(where.substr(at + 1), ipp_port, reason);
    if (!destination.server) reason = "the server: " + reason;
  }
  if (reason.empty() && named.starts_with("/")) reason = "no queue is named before the instance";
  if (reason.empty() && !destination.queue.empty()) reason = queue_name_fault(destination.queue);
  if (!reason.empty()) {
    reason += ": give cups:QUEUE or cups:QUEUE@SERVER, such as cups:epson or cups:epson@printhost:631";
    return nullptr;
  }
  // No queue: the default destination, the one lp would use (of the server, when one is given).
  if (destination.queue.empty()) {
    if (!cups_library(reason)) return nullptr;
    std::string problem;
    if (!destination.server) {
      const CupsDefault found = cups_default_destination(timing);
      if (!found.queue.empty()) return open_cups_default(found, timing, reason);
      problem = found.problem;
    } else {
      const ServerDefault server = server_default_queue(destination, timing);
      destination.queue = server.queue;
      problem = server.problem;
    }
    if (destination.queue.empty()) {
      reason = problem.empty()
                   ? "there is no CUPS default destination (LPDEST, PRINTER, lpoptions or the server's "
                     "default): give cups:QUEUE"
                   : "the server's default destination could not be asked: " + problem + ": give cups:QUEUE";
      return nullptr;
    }
    if (reason = queue_name_fault(destination.queue); !reason.empty()) {
      reason = "the default destination \"" + shown_setting(destination.queue) + "\": " + reason;
      return nullptr;
    }
  }
  return open_queue(std::move(destination), timing, reason);
}
}  // namespace

std::unique_ptr<PrinterTransport> open_cups_printer(std::string_view where, const Timing& timing, std::string& error) {
  std::string reason;
  auto printer = open_setting(where, timing, reason);
  if (!printer) error = shown_setting("cups:" + std::string(where)) + ": " + reason;
  return printer;
}

std::unique_ptr<PrinterTransport> open_cups_default(const CupsDefault& found, const Timing& timing,
                                                    std::string& error) {
  std::string reason;
  std::unique_ptr<PrinterTransport> printer;
  if (!found.from_server) {
    printer = open_setting(found.queue, timing, reason);  // the user's or the administrator's setting
  } else if (reason = queue_name_fault(found.queue); reason.empty()) {
    printer = open_queue({found.queue, std::nullopt}, timing, reason);  // a name on the server, nothing more
  }
  if (!printer) error = found.origin + ": " + reason;
  return printer;
}

}  // namespace zok
