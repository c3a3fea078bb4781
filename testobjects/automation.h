// What every script test object shares: a member table that answers
// getIdOfName and checks how a member is called, the argument conversions
// of the automation rules, and the tests of host names that mean this
// computer.
//
// Calling conventions of the objects (scripts see them through
// platform/script):
// - A method is called with exactly its declared arguments, the
//   [out, retval] one excepted (that is the call's result); any other count
//   is kDispEBadParamCount. A property is read with none and written with one.
// - Text arguments are converted by the automation rules, number arguments to
//   32-bit integers; a conversion that fails gives kDispETypeMismatch and no
//   results.
// - Out parameters are written into the caller's argument (a script sees
//   them through a holder object's `value`, see platform/script.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/com.h"

namespace quorvix {

namespace com = platform::com;
using com::DispId;
using com::HResult;
using com::InvokeKind;
using com::Variant;
using com::VarType;

// One member of an object's interface.
struct Member {
  const char *name;
  DispId id;
  int arguments;          // what a caller passes (the [out, retval] excluded)
  bool property = false;  // a read-write property instead of a method
};

class AutomationObject : public com::Dispatch {
 public:
  explicit AutomationObject(std::span<const Member> members) : members_(members) {}
  HResult getIdOfName(std::string_view name, DispId &id) override;
  HResult invoke(DispId id, InvokeKind kind, std::span<Variant> args, Variant *result) override;

 protected:
  // Called once the member, the kind and the count are right. `retval`
  // starts Empty.
  virtual HResult call(DispId id, InvokeKind kind, std::span<Variant> args, Variant &retval) = 0;

 private:
  std::span<const Member> members_;
};

// The automation conversions of an argument.
std::optional<std::string> textOf(const Variant &v);
std::optional<int32_t> int32Of(const Variant &v);

inline Variant i4(int64_t value) { return Variant::fromInt(VarType::I4, static_cast<int32_t>(value)); }
inline Variant text(std::string value) { return Variant::fromString(std::move(value)); }

// Longest host, domain, server and service name a method takes; a longer
// one makes it answer S_FALSE without results.
inline constexpr size_t kMaxNameLength = 260;

// True when `host` names this computer: "." or "", "localhost", this host's
// name or its first label (any case, with or without a leading "\\"), or one
// of its own IPv4 addresses (127.0.0.0/8 included).
bool isLocalComputer(std::string_view host);

// The message text of a Windows Sockets error number (10060 "A connection
// attempt failed ..."), or none when the table has no text for it.
std::optional<std::string> socketErrorText(int32_t error);
// The Windows Sockets number of an errno value (ECONNREFUSED 10061, ...);
// errno values without a Windows Sockets number map to themselves.
int32_t socketErrorOf(int errnoValue);

}  // namespace quorvix
