/*
 * Runs a cupsd in a fresh temporary directory for as long as the object lives. The constructor
 * writes the configuration, opens a Unix and a TCP listener and hands both to the child, so that
 * clients can already connect and queue in the kernel while cupsd is still starting. CUPS_SERVER
 * is set for the whole process, so a second instance would draw the tools away from the first.
 * run() adds to a file below log/ that log() later reads, and the destructor ends the scheduler
 * before it removes the directory.
 */
#include "support/private_cupsd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace zok::test {

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// cupsd will not run its filters and backends as root; run as root it takes them to lp.
std::string run_user() {
  if (::geteuid() == 0) return "lp";
  const passwd* me = ::getpwuid(::geteuid());
  // Without root, cupsd cannot change to another user, so its jobs run as the one who runs the
  // test.
  return me ? me->pw_name : "nobody";
}

std::string run_group() {
  if (::geteuid() == 0) return "lp";
  const group* mine = ::getgrgid(::getegid());
  return mine ? mine->gr_name : "nogroup";
}

// The group whose members CUPS takes as administrators. It differs from run_group() under root,
// where this stays the process's own group instead of lp.
std::string system_group() {
  const group* mine = ::getgrgid(::getegid());
  return mine ? mine->gr_name : "root";
}

int unix_listener(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short fixed array, 108 bytes on Linux, so a deep temporary directory fails here.
  // The path must be shorter than the array to leave room for the ending zero, which the {} above
  // supplies.
  EXPECT_LT(path.size(), sizeof address.sun_path);
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // bind creates the socket file with rights cut by the umask, and connecting needs write
  // permission on it, hence the chmod that follows.
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
      << path << ": " << std::strerror(errno);
  ::chmod(path.c_str(), 0777);
  EXPECT_EQ(::listen(fd, 64), 0);
  return fd;
}

// The socket listens from here on, so the port cannot go to another process between being picked
// and cupsd's start.
int tcp_listener(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
  EXPECT_EQ(::listen(fd, 64), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  port = ntohs(address.sin_port);
  return fd;
}
}  // namespace

PrivateCupsd::PrivateCupsd() {
  // mkdtemp replaces the six X in place, so `pattern` holds the directory's real name only after
  // the call.
  std::string pattern = (fs::temp_directory_path() / "zok-cupsd-XXXXXX").string();
  EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  // The backends run as the run user and read the spooled jobs below this directory.
  ::chmod(dir_.c_str(), 0755);
  for (const char* sub : {"cache", "spool", "spool/tmp", "state", "log", "ppd", "ssl"})
    fs::create_directories(dir_ + "/" + sub);

  // What cupsd writes is pointed below dir_, while its programs and data come from the installed
  // CUPS. The stream is a temporary, closed at the end of the statement, so the file is complete
  // before cupsd reads it.
  std::ofstream(dir_ + "/cups-files.conf") << "User " << run_user() << "\n"
                                           << "Group " << run_group() << "\n"
                                           << "SystemGroup " << system_group() << "\n"
                                           << "PeerCred off\n"  // a password is asked for, not taken from the socket
                                           << "ServerRoot " << dir_ << "\n"
                                           << "CacheDir " << dir_ << "/cache\n"
                                           << "StateDir " << dir_ << "/state\n"
                                           << "RequestRoot " << dir_ << "/spool\n"
                                           << "TempDir " << dir_ << "/spool/tmp\n"
                                           << "ErrorLog " << dir_ << "/log/error_log\n"
                                           << "AccessLog " << dir_ << "/log/access_log\n"
                                           << "PageLog " << dir_ << "/log/page_log\n"
                                           << "Printcap " << dir_ << "/printcap\n"
                                           << "FileDevice No\n"
                                           << "ServerBin /usr/lib/cups\n"
                                           << "DataDir /usr/share/cups\n"
                                           << "DocumentRoot /usr/share/cups/doc-root\n";
  // Anyone may do anything, except with the queues that take one of the other policies: they
  // want a user that nobody can log in as for everything ("locked"), for cancelling a job
  // ("cancel-locked") or for making one ("jobs-locked").
  std::ofstream(dir_ + "/cupsd.conf") << "LogLevel info\n"
                                         "Browsing No\n"
                                         "WebInterface No\n"
                                         "IdleExitTimeout 0\n"
                                         "DefaultAuthType Basic\n"
                                         "<Policy default>\n"
                                         "  <Limit All>\n"
                                         "    Order deny,allow\n"
                                         "  </Limit>\n"
                                         "</Policy>\n"
                                         "<Policy locked>\n"
                                         "  <Limit All>\n"
                                         "    AuthType Basic\n"
                                         "    Require user nobody\n"
                                         "    Order deny,allow\n"
                                         "  </Limit>\n"
                                         "</Policy>\n"
                                         "<Policy cancel-locked>\n"
                                         "  <Limit Cancel-Job>\n"
                                         "    AuthType Basic\n"
                                         "    Require user nobody\n"
                                         "    Order deny,allow\n"
                                         "  </Limit>\n"
                                         "  <Limit All>\n"
                                         "    Order deny,allow\n"
                                         "  </Limit>\n"
                                         "</Policy>\n"
                                         "<Policy jobs-locked>\n"
                                         "  <Limit Create-Job Print-Job Print-URI Validate-Job Send-Document>\n"
                                         "    AuthType Basic\n"
                                         "    Require user nobody\n"
                                         "    Order deny,allow\n"
                                         "  </Limit>\n"
                                         "  <Limit All>\n"
                                         "    Order deny,allow\n"
                                         "  </Limit>\n"
                                         "</Policy>\n";

  // libcups takes a CUPS_SERVER that begins with a slash as the path of a socket, not as a host
  // name.
  const std::string socket = dir_ + "/cups.sock";
  ::setenv("CUPS_SERVER", socket.c_str(), 1);
  // Kept clear of descriptors 3 and 4, where the child puts them.
  const int unix_fd = ::fcntl(unix_listener(socket), F_DUPFD_CLOEXEC, 10);
  // These high numbers close by themselves at the child's exec, while the copies dup2 makes at 3
  // and 4 do not inherit that flag and stay open for cupsd.
  const int tcp_fd = ::fcntl(tcp_listener(tcp_port_), F_DUPFD_CLOEXEC, 10);
  // Socket activation (sd_listen_fds): the sockets from descriptor 3 on, for the process
  // whose id LISTEN_PID gives; the shell's id is cupsd's once it has exec'ed it.
  const std::string command = "LISTEN_PID=$$ LISTEN_FDS=2 exec /usr/sbin/cupsd -f -l -c " + dir_ + "/cupsd.conf -s " +
                              dir_ + "/cups-files.conf >" + dir_ + "/log/cupsd.out 2>&1";
  // The command string is built before the fork, because in a process with threads the child must
  // not allocate memory before its exec. As the shell execs cupsd and -f keeps it in the
  // foreground, pid_ is cupsd's own id, the one the destructor signals.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that is killed takes its scheduler along
    ::dup2(unix_fd, 3);
    ::dup2(tcp_fd, 4);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    ::_exit(127);
  }
  EXPECT_GT(pid_, 0);
  ::close(unix_fd);
  ::close(tcp_fd);
}

PrivateCupsd::~PrivateCupsd() {
  // A failed fork leaves pid_ at -1, and kill with -1 would signal every process this user may
  // signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // waitpid gives 0 only while the child still runs; its id, or -1 on an error, ends the loop.
    // After ten seconds SIGKILL follows, and the blocking waitpid then reaps the child so that no
    // zombie stays.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The overload with an error_code reports a failed removal there instead of throwing, which a
  // destructor must not do.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

bool PrivateCupsd::run(const std::string& command) {
  // Written and closed before the command starts, so that its output, appended by the shell, comes
  // below its own line.
  std::ofstream(dir_ + "/log/commands", std::ios::app) << "$ " << command << "\n";
  // The redirection is added to the end of the text, so for a list such as "a; b" it covers only
  // b.
  const std::string line = command + " >>" + dir_ + "/log/commands 2>&1";
  // std::system returns a wait status, 0 only for an exit with 0; another exit code, a signal or a
  // shell that could not be started all give false.
  return std::system(line.c_str()) == 0;
}

std::string PrivateCupsd::log() const {
  std::ostringstream text;
  for (const char* name : {"log/cupsd.out", "log/error_log", "log/commands"}) {
    // A file that does not exist yet gives an empty section under its heading, as reading from the
    // unopened stream ends at once.
    std::ifstream in(dir_ + "/" + name);
    text << "--- " << name << "\n" << std::string(std::istreambuf_iterator<char>(in), {});
  }
  return text.str();
}

}  // namespace zok::test
