// SNMP values as the console's SNMP windows show and take them: a type name
// and a value text per value, both ways, and the texts of SET answers.
//
// Answer to text (SnmpValueText): INTEGER "%i"; OCTETSTRING the octets as
// text when every octet is printable ASCII (0x20-0x7F, CR or LF) and the
// text does not itself read as octets (" 41"), else " %02X" per octet (a NUL
// included: nothing is cut there), so that text and octets are shown apart
// and a SET of the shown text sends the same octets; OBJECTIDENTIFIER ".%u" per part;
// IPADDRESS dotted; COUNTER32, GAUGE32, UNSIGNED32 and COUNTER64 unsigned
// decimal; TIMETICKS the whole seconds as FormatDuration writes them; an
// OPAQUE that wraps a float or double "%f" of it; BITS, SEQUENCE, any other
// OPAQUE and the exceptions an empty text.
//
// Text to value (ParseSnmpValue), for a SET: every type's text is read, and
// a text that does not read refuses the SET:
//   INTEGER                        signed 32-bit decimal
//   COUNTER32, GAUGE32, UNSIGNED32 unsigned 32-bit decimal (range checked)
//   COUNTER64                      unsigned 64-bit decimal
//   TIMETICKS                      a FormatDuration text (whole seconds) or
//                                  a plain number of hundredths
//   OCTETSTRING                    " %02X" per octet when the text has that
//                                  form, else the text's characters; at
//                                  most 65535 octets
//   BITS, OPAQUE                   " %02X" per octet
//   IPADDRESS                      dotted IPv4 address
//   OBJECTIDENTIFIER               an identifier text (".1.3.6..." or names)
// Numbers may have white space around them; nothing else. SEQUENCE, the
// exceptions and names not in the table take no value.
//
// Qt-free; every function may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/snmp.h"

namespace tools {

// The largest octet string SNMP carries.
inline constexpr size_t kSnmpMaxOctets = 65535;

// "INTEGER", "OCTETSTRING", ... for an ASN type code; "Unknown" for a code
// not in the table.
const char *SnmpTypeName(uint8_t code);
// The type code of a type name, in any letter case ("integer" is
// INTEGER); false for any other text.
bool SnmpTypeFromName(std::string_view name, platform::snmp::ValueType &type);
// The names of the types a SET takes a value for, ", " between them.
std::string SnmpSettableTypeNames();
// The value text of an answer.
std::string SnmpValueText(const platform::snmp::VarBind &value);
// Fills `out`'s type and value from a type name and a value text. False
// when the type takes no value or the text does not read.
bool ParseSnmpValue(std::string_view typeName, std::string_view text, platform::snmp::VarBind &out);
// What a SET of `text` as `typeName` sends, as a text a person can check
// before it goes: an octet string as the walk shows its octets (so " 41",
// read as one octet 0x41, is "A"), a number as the number sent, a BITS or
// OPAQUE value as " %02X" per octet, an address dotted, an identifier as
// the walk writes it. The text itself when it does not read (the SET then
// refuses it).
std::string SnmpSentValueText(std::string_view typeName, std::string_view text);
// The text of a SET answer's error status: 1 "TOO BIG" ... 18
// "INCONSISTENT NAME"; empty for any other status.
const char *SnmpSetStatusText(int32_t status);
// The identifier as the walk writes it: ".%u" per part.
std::string SnmpOidText(const platform::snmp::Oid &oid);

}  // namespace tools
