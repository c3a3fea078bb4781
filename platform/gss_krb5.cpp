// platform/gss over MIT Kerberos's GSS-API library.
#include "platform/gss.h"

#include <cstring>
#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <utility>

#include "platform/text.h"

namespace platform::gss {

namespace {

// SPNEGO, 1.3.6.1.5.5.2.
gss_OID_desc kSpnegoOid = {6, const_cast<char *>("\x2b\x06\x01\x05\x05\x02")};
gss_OID_set_desc kSpnegoSet = {1, &kSpnegoOid};

gss_cred_id_t cred(void *p) { return static_cast<gss_cred_id_t>(p); }
gss_ctx_id_t ctx(void *p) { return static_cast<gss_ctx_id_t>(p); }
gss_name_t name(void *p) { return static_cast<gss_name_t>(p); }

std::string statusText(OM_uint32 code, int type, gss_OID mech) {
  std::string out;
  OM_uint32 more = 0;
  do {
    OM_uint32 minor = 0;
    gss_buffer_desc buf = GSS_C_EMPTY_BUFFER;
    if (GSS_ERROR(gss_display_status(&minor, code, type, mech, &more, &buf))) break;
    if (!out.empty()) out += "; ";
    out += shownStatusText(std::string_view(static_cast<const char *>(buf.value), buf.length));
    gss_release_buffer(&minor, &buf);
  } while (more != 0);
  return out;
}

std::string errorTextOf(uint32_t major, uint32_t minor) {
  std::string text = statusText(major, GSS_C_GSS_CODE, GSS_C_NO_OID);
  if (minor != 0) {
    std::string m = statusText(minor, GSS_C_MECH_CODE, GSS_C_NO_OID);
    if (!m.empty()) text += " (" + m + ")";
  }
  return text;
}

void takeOutput(gss_buffer_desc &buf, std::vector<uint8_t> &output) {
  const auto *p = static_cast<const uint8_t *>(buf.value);
  output.assign(p, p + buf.length);
  OM_uint32 minor = 0;
  gss_release_buffer(&minor, &buf);
}

std::string displayName(gss_name_t n) {
  if (n == GSS_C_NO_NAME) return {};
  OM_uint32 minor = 0;
  gss_buffer_desc buf = GSS_C_EMPTY_BUFFER;
  if (GSS_ERROR(gss_display_name(&minor, n, &buf, nullptr))) return {};
  std::string s(static_cast<const char *>(buf.value), buf.length);
  gss_release_buffer(&minor, &buf);
  return s;
}

// The Kerberos error under a failed status, sorted into what a person can
// act on. The GSS-API library hands the Kerberos mechanism's code on through
// SPNEGO mapped to a number of its own, so the code is known by its words
// (Kerberos's own error texts), the unmapped code serving when it shows.
Failure failureOf(OM_uint32 major, OM_uint32 minor, bool acceptor) {
  if (!GSS_ERROR(major)) return Failure::none;
  switch (static_cast<krb5_error_code>(static_cast<int32_t>(minor))) {
    case KRB5_KT_NOTFOUND:
    case KRB5_KT_END:
    case KRB5KRB_AP_ERR_NOKEY:
      return Failure::noKey;
    case KRB5_KT_KVNONOTFOUND:
    case KRB5KRB_AP_ERR_BAD_INTEGRITY:
    case KRB5KRB_AP_ERR_MODIFIED:
      return Failure::wrongKey;
    case KRB5_FCC_NOFILE:
    case KRB5_CC_NOTFOUND:
    case KRB5KRB_AP_ERR_TKT_EXPIRED:
      return Failure::noTicket;
    case KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN:
      return Failure::unknownServer;
    case KRB5KRB_AP_ERR_SKEW:
    case KRB5KRB_AP_ERR_TKT_NYV:
      return Failure::clockSkew;
    case KRB5_KDC_UNREACH:
      return Failure::noKdc;
    default:
      break;
  }
  struct Words {
    const char *Text;
    Failure Kind;
  };
  // In this order: an out-of-date key is also "not found in keytab".
  static constexpr Words kWords[] = {
      {"keytab is likely out of date", Failure::wrongKey},
      {"integrity check failed", Failure::wrongKey},
      {"Message stream modified", Failure::wrongKey},
      {"not found in keytab", Failure::noKey},
      {"No key table entry found", Failure::noKey},
      {"Key table entry not found", Failure::noKey},
      {"Key table file", Failure::noKey},
      {"not found in Kerberos database", Failure::unknownServer},
      {"No Kerberos credentials available", Failure::noTicket},
      {"No credentials cache found", Failure::noTicket},
      {"Ticket expired", Failure::noTicket},
      {"Clock skew too great", Failure::clockSkew},
      {"Ticket not yet valid", Failure::clockSkew},
      {"Cannot contact any KDC", Failure::noKdc},
      {"Cannot find KDC", Failure::noKdc},
  };
  const std::string words = minor != 0 ? statusText(minor, GSS_C_MECH_CODE, GSS_C_NO_OID) : std::string();
  for (const Words &w : kWords)
    if (words.find(w.Text) != std::string::npos) return w.Kind;
  // Without a Kerberos error of its own: an acceptor with no credentials has
  // no key (a missing or empty keytab), an initiator has no ticket.
  if (GSS_ROUTINE_ERROR(major) == GSS_S_NO_CRED || GSS_ROUTINE_ERROR(major) == GSS_S_CREDENTIALS_EXPIRED)
    return acceptor ? Failure::noKey : Failure::noTicket;
  return Failure::other;
}

// gss_get_mic / gss_verify_mic over an established context.
bool micOf(void *context, std::span<const uint8_t> message, std::vector<uint8_t> &mic, uint32_t &major,
           uint32_t &minorOut) {
  mic.clear();
  if (context == nullptr) {
    major = GSS_S_NO_CONTEXT;
    minorOut = 0;
    return false;
  }
  gss_buffer_desc in = {message.size(), const_cast<uint8_t *>(message.data())};
  gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
  OM_uint32 minor = 0;
  major = gss_get_mic(&minor, ctx(context), GSS_C_QOP_DEFAULT, &in, &out);
  minorOut = minor;
  takeOutput(out, mic);
  return !GSS_ERROR(major);
}

bool checkMic(void *context, std::span<const uint8_t> message, std::span<const uint8_t> mic, uint32_t &major,
              uint32_t &minorOut) {
  if (context == nullptr) {
    major = GSS_S_NO_CONTEXT;
    minorOut = 0;
    return false;
  }
  gss_buffer_desc in = {message.size(), const_cast<uint8_t *>(message.data())};
  gss_buffer_desc token = {mic.size(), const_cast<uint8_t *>(mic.data())};
  OM_uint32 minor = 0;
  major = gss_verify_mic(&minor, ctx(context), &in, &token, nullptr);
  minorOut = minor;
  return !GSS_ERROR(major);
}

}  // namespace

std::string shownStatusText(std::string_view bytes) {
  // SPNEGO's texts count their terminating NUL in the length, which a
  // window would show as a broken character.
  while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  std::string text;
  for (char c : bytes) text += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  return platform::text::utf8OrLatin1(std::move(text));
}

bool negotiateAvailable(std::string *error) {
  OM_uint32 minor = 0;
  gss_OID_set mechs = GSS_C_NO_OID_SET;
  if (GSS_ERROR(gss_indicate_mechs(&minor, &mechs))) {
    if (error) *error = "the GSS-API library offers no mechanisms";
    return false;
  }
  int spnego = 0;
  int krb5 = 0;
  gss_test_oid_set_member(&minor, &kSpnegoOid, mechs, &spnego);
  gss_test_oid_set_member(&minor, const_cast<gss_OID>(gss_mech_krb5), mechs, &krb5);
  gss_release_oid_set(&minor, &mechs);
  if (spnego == 0 || krb5 == 0) {
    if (error) *error = spnego == 0 ? "SPNEGO is not offered" : "Kerberos is not offered";
    return false;
  }
  return true;
}

// --- Acceptor ------------------------------------------------------------------

AcceptorContext::AcceptorContext(std::string keytab) : keytab_(std::move(keytab)) {}

AcceptorContext::~AcceptorContext() { release(); }

AcceptorContext::AcceptorContext(AcceptorContext &&o) noexcept
    : keytab_(std::move(o.keytab_)),
      cred_(std::exchange(o.cred_, nullptr)),
      ctx_(std::exchange(o.ctx_, nullptr)),
      src_(std::exchange(o.src_, nullptr)),
      major_(o.major_),
      minor_(o.minor_) {}

AcceptorContext &AcceptorContext::operator=(AcceptorContext &&o) noexcept {
  if (this != &o) {
    release();
    keytab_ = std::move(o.keytab_);
    cred_ = std::exchange(o.cred_, nullptr);
    ctx_ = std::exchange(o.ctx_, nullptr);
    src_ = std::exchange(o.src_, nullptr);
    major_ = o.major_;
    minor_ = o.minor_;
  }
  return *this;
}

void AcceptorContext::release() {
  OM_uint32 minor = 0;
  if (ctx_ != nullptr) {
    gss_ctx_id_t c = ctx(ctx_);
    gss_delete_sec_context(&minor, &c, GSS_C_NO_BUFFER);
    ctx_ = nullptr;
  }
  if (src_ != nullptr) {
    gss_name_t n = name(src_);
    gss_release_name(&minor, &n);
    src_ = nullptr;
  }
  if (cred_ != nullptr) {
    gss_cred_id_t c = cred(cred_);
    gss_release_cred(&minor, &c);
    cred_ = nullptr;
  }
}

bool AcceptorContext::acquire() {
  gss_cred_id_t c = GSS_C_NO_CREDENTIAL;
  OM_uint32 minor = 0;
  if (!keytab_.empty()) {
    // From the named keytab without touching the process's environment, so
    // log-ons on other threads are not disturbed.
    gss_key_value_element_desc element = {"keytab", keytab_.c_str()};
    gss_key_value_set_desc store = {1, &element};
    major_ = gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &kSpnegoSet, GSS_C_ACCEPT, &store, &c,
                                   nullptr, nullptr);
  } else {
    major_ = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &kSpnegoSet, GSS_C_ACCEPT, &c, nullptr,
                              nullptr);
  }
  minor_ = minor;
  if (GSS_ERROR(major_)) return false;
  cred_ = c;
  return true;
}

bool AcceptorContext::step(std::span<const uint8_t> input, std::vector<uint8_t> &output, bool &done) {
  output.clear();
  done = false;
  gss_ctx_id_t c = ctx(ctx_);
  gss_name_t src = GSS_C_NO_NAME;
  gss_buffer_desc in = {input.size(), const_cast<uint8_t *>(input.data())};
  gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
  OM_uint32 minor = 0;
  major_ = gss_accept_sec_context(&minor, &c, cred(cred_), &in, GSS_C_NO_CHANNEL_BINDINGS, &src, nullptr, &out,
                                  nullptr, nullptr, nullptr);
  minor_ = minor;
  ctx_ = c;
  takeOutput(out, output);
  if (GSS_ERROR(major_)) {
    if (src != GSS_C_NO_NAME) gss_release_name(&minor, &src);
    return false;
  }
  if (src != GSS_C_NO_NAME) {
    if (src_ != nullptr) {
      gss_name_t old = name(src_);
      gss_release_name(&minor, &old);
    }
    src_ = src;
  }
  done = (major_ & GSS_S_CONTINUE_NEEDED) == 0;
  return true;
}

std::string AcceptorContext::initiatorName() const { return displayName(name(src_)); }

std::string AcceptorContext::localName() const {
  if (src_ == nullptr) return {};
  OM_uint32 minor = 0;
  gss_buffer_desc buf = GSS_C_EMPTY_BUFFER;
  if (GSS_ERROR(gss_localname(&minor, name(src_), GSS_C_NO_OID, &buf))) return {};
  std::string s(static_cast<const char *>(buf.value), buf.length);
  gss_release_buffer(&minor, &buf);
  return s;
}

std::string AcceptorContext::errorText() const { return errorTextOf(major_, minor_); }

Failure AcceptorContext::failure() const { return failureOf(major_, minor_, true); }

bool AcceptorContext::sign(std::span<const uint8_t> message, std::vector<uint8_t> &mic) {
  return micOf(ctx_, message, mic, major_, minor_);
}

bool AcceptorContext::verify(std::span<const uint8_t> message, std::span<const uint8_t> mic) {
  return checkMic(ctx_, message, mic, major_, minor_);
}

// --- Initiator -----------------------------------------------------------------

InitiatorContext::InitiatorContext(std::string target, NameForm form) : target_(std::move(target)), form_(form) {}

InitiatorContext::~InitiatorContext() { release(); }

InitiatorContext::InitiatorContext(InitiatorContext &&o) noexcept
    : target_(std::move(o.target_)),
      form_(o.form_),
      cred_(std::exchange(o.cred_, nullptr)),
      ctx_(std::exchange(o.ctx_, nullptr)),
      name_(std::exchange(o.name_, nullptr)),
      major_(o.major_),
      minor_(o.minor_) {}

InitiatorContext &InitiatorContext::operator=(InitiatorContext &&o) noexcept {
  if (this != &o) {
    release();
    target_ = std::move(o.target_);
    form_ = o.form_;
    cred_ = std::exchange(o.cred_, nullptr);
    ctx_ = std::exchange(o.ctx_, nullptr);
    name_ = std::exchange(o.name_, nullptr);
    major_ = o.major_;
    minor_ = o.minor_;
  }
  return *this;
}

void InitiatorContext::release() {
  OM_uint32 minor = 0;
  if (ctx_ != nullptr) {
    gss_ctx_id_t c = ctx(ctx_);
    gss_delete_sec_context(&minor, &c, GSS_C_NO_BUFFER);
    ctx_ = nullptr;
  }
  if (name_ != nullptr) {
    gss_name_t n = name(name_);
    gss_release_name(&minor, &n);
    name_ = nullptr;
  }
  if (cred_ != nullptr) {
    gss_cred_id_t c = cred(cred_);
    gss_release_cred(&minor, &c);
    cred_ = nullptr;
  }
}

bool InitiatorContext::acquire() {
  OM_uint32 minor = 0;
  gss_buffer_desc text = {target_.size(), const_cast<char *>(target_.data())};
  gss_name_t n = GSS_C_NO_NAME;
  major_ = gss_import_name(&minor, &text,
                           form_ == NameForm::principal ? GSS_KRB5_NT_PRINCIPAL_NAME : GSS_C_NT_HOSTBASED_SERVICE, &n);
  minor_ = minor;
  if (GSS_ERROR(major_)) return false;
  name_ = n;
  gss_cred_id_t c = GSS_C_NO_CREDENTIAL;
  major_ = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &kSpnegoSet, GSS_C_INITIATE, &c, nullptr, nullptr);
  minor_ = minor;
  if (GSS_ERROR(major_)) return false;
  cred_ = c;
  return true;
}

bool InitiatorContext::step(std::span<const uint8_t> input, std::vector<uint8_t> &output, bool &done) {
  output.clear();
  done = false;
  gss_ctx_id_t c = ctx(ctx_);
  gss_buffer_desc in = {input.size(), const_cast<uint8_t *>(input.data())};
  gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
  OM_uint32 flags = 0;
  OM_uint32 minor = 0;
  major_ = gss_init_sec_context(&minor, cred(cred_), &c, name(name_), &kSpnegoOid,
                                GSS_C_MUTUAL_FLAG | GSS_C_CONF_FLAG | GSS_C_INTEG_FLAG, GSS_C_INDEFINITE,
                                GSS_C_NO_CHANNEL_BINDINGS, ctx_ == nullptr ? GSS_C_NO_BUFFER : &in, nullptr, &out,
                                &flags, nullptr);
  minor_ = minor;
  ctx_ = c;
  takeOutput(out, output);
  if (GSS_ERROR(major_)) return false;
  done = (major_ & GSS_S_CONTINUE_NEEDED) == 0;
  if (done && (flags & GSS_C_MUTUAL_FLAG) == 0) {
    // The server never proved who it is.
    major_ = GSS_S_BAD_SIG;
    minor_ = 0;
    done = false;
    return false;
  }
  return true;
}

std::string InitiatorContext::errorText() const { return errorTextOf(major_, minor_); }

Failure InitiatorContext::failure() const { return failureOf(major_, minor_, false); }

bool InitiatorContext::sign(std::span<const uint8_t> message, std::vector<uint8_t> &mic) {
  return micOf(ctx_, message, mic, major_, minor_);
}

bool InitiatorContext::verify(std::span<const uint8_t> message, std::span<const uint8_t> mic) {
  return checkMic(ctx_, message, mic, major_, minor_);
}

}  // namespace platform::gss
