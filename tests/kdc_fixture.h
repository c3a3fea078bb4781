// A throw-away MIT Kerberos realm for tests: its own KDC (krb5kdc) on
// 127.0.0.1 at a free port, its database, stash, configuration, keytabs and
// credential caches, all in one folder that the test owns. Nothing of the
// computer's Kerberos set-up is read or written.
//
// start() points this process (and the children it starts later) at the
// realm through KRB5_CONFIG, KRB5_KDC_PROFILE, KRB5CCNAME and KRB5RCACHEDIR;
// the destructor stops the KDC and restores none of them (each test case is
// its own process). Every wait is bounded. Not thread-safe.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kttest {

class TestKdc {
 public:
  static constexpr const char *kRealm = "KT.TEST";
  // The alerter service's principal: "keltrane/localhost@KT.TEST".
  static constexpr const char *kServicePrincipal = "keltrane/localhost@KT.TEST";

  // `folder`: a folder of the test's root, made by start() when missing.
  explicit TestKdc(std::string folder);
  ~TestKdc();
  TestKdc(const TestKdc &) = delete;
  TestKdc &operator=(const TestKdc &) = delete;

  // Creates the realm with the service principal and its keytab, starts the
  // KDC and waits until it answers (at most 10 s). False on any failure
  // (failure() says which step).
  bool start();
  // start(), then a ticket for the account running the test (the principal
  // that maps to it) in the default credential cache.
  bool startWithAccountTicket();
  void stop();

  // Path of the service's keytab (the current key).
  std::string serviceKeytab() const { return folder_ + "/service.keytab"; }
  // A keytab with the service's previous key: a server using it cannot read
  // tickets the KDC issues now ("wrong key").
  std::string staleServiceKeytab() const { return folder_ + "/stale.keytab"; }

  // Adds principal `user` (no realm) with a random key and fetches a ticket
  // for it into the credential cache `ccache` (a file path) with its keytab.
  bool addUserWithTicket(const std::string &user, const std::string &ccache);

  // The name of the account running the test (the principal that maps to it).
  static std::string accountName();

  const std::string &failure() const { return failure_; }
  int port() const { return port_; }

 private:
  bool run(const std::vector<std::string> &argv, const std::string &what, int timeoutMs = 20000);
  bool kadmin(const std::string &query);
  std::string folder_;
  std::string failure_;
  int port_ = 0;
  pid_t kdc_ = -1;
};

}  // namespace kttest
