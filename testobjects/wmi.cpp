// "Quorvix.WMI": the reboot of a computer. There is no WMI here: this
// computer is rebooted through systemd (a seam the tests replace), and
// another computer cannot be reached, which answers as a failed connect.
#include <cstdio>
#include <mutex>

#include "testobjects/automation.h"
#include "testobjects/objects.h"
#include "testobjects/run_program.h"

namespace quorvix {

namespace {

constexpr uint32_t kWbemEFailed = 0x80041001;
constexpr uint32_t kWbemENotSupported = 0x8004100C;

struct RebootSeam {
  std::mutex lock;
  std::function<uint32_t()> reboot;
};

RebootSeam &rebootSeam() {
  static RebootSeam seam;
  return seam;
}

uint32_t systemReboot() {
  const int status = runProgram({"systemctl", "--no-ask-password", "reboot"});
  if (status == 0) return 0;
  return status < 0 ? kWbemEFailed : 0x80041003;  // WBEM_E_ACCESS_DENIED
}

// The texts of the reboot call's errors: each code's own name.
const char *rebootErrorName(uint32_t code) {
  struct Name {
    uint32_t code;
    const char *text;
  };
  static const Name names[] = {
      {0x80041001, "WBEM_E_FAILED"},
      {0x80041002, "WBEM_E_NOT_FOUND"},
      {0x80041003, "WBEM_E_ACCESS_DENIED"},
      {0x80041006, "WBEM_E_OUT_OF_MEMORY"},
      {0x80041008, "WBEM_E_INVALID_PARAMETER"},
      {0x80041010, "WBEM_E_INVALID_CLASS"},
      {0x80041015, "WBEM_E_TRANSPORT_FAILURE"},
      {0x80041024, "WBEM_E_PROVIDER_NOT_CAPABLE"},
      {0x8004102E, "WBEM_E_INVALID_METHOD"},
      {0x8004102F, "WBEM_E_INVALID_METHOD_PARAMETERS"},
      {0x80041033, "WBEM_E_SHUTTING_DOWN"},
      {0x80041055, "WBEM_E_METHOD_NOT_IMPLEMENTED"},
      {0x80041056, "WBEM_E_METHOD_DISABLED"},
  };
  for (const Name &n : names)
    if (n.code == code) return n.text;
  return nullptr;
}

std::string hex(const char *format, uint32_t code) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, code);
  return buffer;
}

constexpr Member kWmiMembers[] = {{"Reboot", 1, 4}};

class Wmi : public AutomationObject {
 public:
  Wmi() : AutomationObject(kWmiMembers) {}

 protected:
  // Reboot(Host, Username, Password, [out] ErrorMsg).
  HResult call(DispId, InvokeKind, std::span<Variant> args, Variant &retval) override {
    auto host = textOf(args[0]);
    auto user = textOf(args[1]);
    auto password = textOf(args[2]);
    if (!host || !user || !password) return com::kDispETypeMismatch;
    args[3] = text("");
    if (!isLocalComputer(*host)) {
      // Connecting to another computer's management service: not possible.
      args[3] = text(hex("Error: Another computer cannot be rebooted from here ErrorNo: 0x%x", kWbemENotSupported));
      retval = i4(2);
      return com::kSOk;
    }
    // This computer: the caller's own rights; the user name and password
    // are not used.
    std::function<uint32_t()> reboot;
    {
      std::lock_guard<std::mutex> guard(rebootSeam().lock);
      reboot = rebootSeam().reboot;
    }
    const uint32_t code = reboot ? reboot() : systemReboot();
    if (code == 0) {
      retval = i4(0);
      return com::kSOk;
    }
    if (const char *name = rebootErrorName(code)) {
      args[3] = text(name);
      retval = i4(3);
    } else {
      args[3] = text(hex("ExecMethod failed, error: 0x%x", code));
      retval = i4(1);
    }
    return com::kSOk;
  }

 private:
  LiveObject live_;
};

}  // namespace

void setLocalReboot(std::function<uint32_t()> reboot) {
  std::lock_guard<std::mutex> guard(rebootSeam().lock);
  rebootSeam().reboot = std::move(reboot);
}

std::shared_ptr<com::Dispatch> createWmi() { return std::make_shared<Wmi>(); }

}  // namespace quorvix
