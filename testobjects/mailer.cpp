// "Quorvix.Mailer": a plain-text mail through an SMTP server (CFastSmtp).
#include "testobjects/automation.h"
#include "testobjects/fast_smtp.h"
#include "testobjects/objects.h"

namespace quorvix {

namespace {

constexpr Member kMailerMembers[] = {
    {"AddRecipient", 1, 2},     {"AddBCCRecipient", 2, 2}, {"AddCCRecipient", 3, 3},  {"ConnectServer", 4, 2},
    {"Disconnect", 5, 0},       {"GetConnectStatus", 6, 0}, {"Send", 7, 0},
    {"MessageBody", 8, 0, true}, {"Subject", 9, 0, true},   {"SenderName", 10, 0, true},
    {"SenderEmail", 11, 0, true}, {"ReplyTo", 12, 0, true}, {"XMailer", 13, 0, true},
    {"GetLastError", 14, 1}};

class Mailer : public AutomationObject {
 public:
  Mailer() : AutomationObject(kMailerMembers) {}

 protected:
  HResult call(DispId id, InvokeKind kind, std::span<Variant> args, Variant &retval) override {
    if (id >= 8 && id <= 13) return property(id, kind, args, retval);
    switch (id) {
      case 1: case 2: case 3: {
        auto email = textOf(args[0]);
        auto name = textOf(args[1]);
        if (!email || !name) return com::kSOk;
        const auto kind = id == 1 ? CFastSmtp::RecipientKind::To
                          : id == 2 ? CFastSmtp::RecipientKind::Bcc
                                    : CFastSmtp::RecipientKind::Cc;
        const Variant result = i4(smtp_.AddRecipient(*email, *name, kind) ? 1 : 0);
        // AddCCRecipient writes its result through its third parameter.
        (id == 3 ? args[2] : retval) = result;
        return com::kSOk;
      }
      case 4: {
        auto server = textOf(args[0]);
        auto port = int32Of(args[1]);
        if (!server || !port) return com::kSOk;
        retval = i4(smtp_.ConnectServer(*server, static_cast<uint16_t>(*port)) ? 1 : 0);
        return com::kSOk;
      }
      case 5:
        retval = i4(smtp_.Disconnect() ? 1 : 0);
        return com::kSOk;
      case 6:
        retval = i4(smtp_.GetConnectStatus() ? 1 : 0);
        return com::kSOk;
      case 7:
        retval = i4(smtp_.Send() ? 1 : 0);
        return com::kSOk;
      default:
        args[0] = text(socketErrorText(smtp_.GetLastError()).value_or("No Error Description"));
        retval = i4(smtp_.GetLastError());
        return com::kSOk;
    }
  }

 private:
  HResult property(DispId id, InvokeKind kind, std::span<Variant> args, Variant &retval) {
    std::string *field[] = {&smtp_.MessageBody, &smtp_.Subject, &smtp_.SenderName,
                            &smtp_.SenderEmail, &smtp_.ReplyTo, &smtp_.XMailer};
    std::string &value = *field[id - 8];
    if (kind == InvokeKind::PropertyGet) {
      retval = text(value);
      return com::kSOk;
    }
    auto put = textOf(args[0]);
    if (!put) return com::kDispETypeMismatch;
    value = *put;
    return com::kSOk;
  }

  CFastSmtp smtp_;
  LiveObject live_;
};

}  // namespace

std::shared_ptr<com::Dispatch> createMailer() { return std::make_shared<Mailer>(); }

}  // namespace quorvix
