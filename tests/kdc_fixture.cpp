#include "tests/kdc_fixture.h"

#include "tests/test_root.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kttest {

namespace {

using Clock = std::chrono::steady_clock;

bool answers(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
  close(s);
  return ok;
}

// waitpid with a limit; the child is killed when it runs out.
int waitBounded(pid_t pid, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

pid_t spawn(const std::vector<std::string> &argv, const std::string &logPath) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

TestKdc::TestKdc(std::string folder) : folder_(std::move(folder)) {}

TestKdc::~TestKdc() { stop(); }

std::string TestKdc::accountName() {
  const passwd *pw = getpwuid(geteuid());
  return pw != nullptr ? pw->pw_name : "";
}

bool TestKdc::run(const std::vector<std::string> &argv, const std::string &what, int timeoutMs) {
  pid_t pid = spawn(argv, folder_ + "/tools.log");
  if (pid < 0 || waitBounded(pid, timeoutMs) != 0) {
    failure_ = what + " failed (see " + folder_ + "/tools.log)";
    return false;
  }
  return true;
}

bool TestKdc::kadmin(const std::string &query) {
  return run({"/usr/sbin/kadmin.local", "-r", kRealm, "-q", query}, "kadmin.local " + query);
}

bool TestKdc::start() {
  mkdir(folder_.c_str(), 0700);
  port_ = kttest::FreePorts(1, true);
  if (port_ == 0) {
    failure_ = "no free port";
    return false;
  }
  const std::string p = std::to_string(port_);
  {
    std::ofstream conf(folder_ + "/krb5.conf");
    conf << "[libdefaults]\n"
         << "  default_realm = " << kRealm << "\n"
         << "  dns_lookup_kdc = false\n  dns_lookup_realm = false\n"
         << "  rdns = false\n  dns_canonicalize_hostname = false\n"
         << "  udp_preference_limit = 1\n"
         << "  default_keytab_name = FILE:" << folder_ << "/default.keytab\n"
         << "[realms]\n  " << kRealm << " = {\n    kdc = 127.0.0.1:" << p << "\n  }\n";
    std::ofstream kdc(folder_ + "/kdc.conf");
    kdc << "[kdcdefaults]\n  kdc_listen = 127.0.0.1:" << p << "\n  kdc_tcp_listen = 127.0.0.1:" << p << "\n"
        << "[realms]\n  " << kRealm << " = {\n"
        << "    database_name = " << folder_ << "/principal\n"
        << "    key_stash_file = " << folder_ << "/stash\n"
        << "    acl_file = " << folder_ << "/kadm5.acl\n"
        << "    kdc_listen = 127.0.0.1:" << p << "\n    kdc_tcp_listen = 127.0.0.1:" << p << "\n"
        << "  }\n"
        << "[logging]\n  kdc = FILE:" << folder_ << "/kdc.log\n";
    std::ofstream acl(folder_ + "/kadm5.acl");
  }
  setenv("KRB5_CONFIG", (folder_ + "/krb5.conf").c_str(), 1);
  setenv("KRB5_KDC_PROFILE", (folder_ + "/kdc.conf").c_str(), 1);
  setenv("KRB5CCNAME", ("FILE:" + folder_ + "/ccache").c_str(), 1);
  setenv("KRB5RCACHEDIR", folder_.c_str(), 1);
  unsetenv("KRB5_KTNAME");
  unsetenv("KRB5_CLIENT_KTNAME");

  if (!run({"/usr/sbin/kdb5_util", "-r", kRealm, "-P", "kt-test-master", "create", "-s"}, "kdb5_util create"))
    return false;
  // Two key versions of the service: the older one stays in the stale keytab.
  if (!kadmin(std::string("addprinc -randkey ") + kServicePrincipal) ||
      !kadmin("ktadd -k " + staleServiceKeytab() + " " + kServicePrincipal) ||
      !kadmin("ktadd -k " + serviceKeytab() + " " + kServicePrincipal))
    return false;

  kdc_ = spawn({"/usr/sbin/krb5kdc", "-n", "-r", kRealm}, folder_ + "/krb5kdc.out");
  if (kdc_ < 0) {
    failure_ = "cannot start krb5kdc";
    return false;
  }
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    if (answers(port_)) return true;
    int status = 0;
    if (waitpid(kdc_, &status, WNOHANG) == kdc_) {
      kdc_ = -1;
      failure_ = "krb5kdc ended (see " + folder_ + "/krb5kdc.out)";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  failure_ = "krb5kdc did not answer within 10 s";
  return false;
}

bool TestKdc::startWithAccountTicket() {
  return start() && addUserWithTicket(accountName(), folder_ + "/ccache");
}

void TestKdc::stop() {
  if (kdc_ <= 0) return;
  kill(kdc_, SIGTERM);
  if (waitBounded(kdc_, 5000) < 0) kill(kdc_, SIGKILL);
  kdc_ = -1;
}

bool TestKdc::addUserWithTicket(const std::string &user, const std::string &ccache) {
  const std::string keytab = folder_ + "/" + user + ".keytab";
  if (!kadmin("addprinc -randkey " + user) || !kadmin("ktadd -k " + keytab + " " + user)) return false;
  return run({"/usr/bin/kinit", "-c", "FILE:" + ccache, "-k", "-t", keytab, user + "@" + kRealm}, "kinit " + user);
}

}  // namespace kttest
