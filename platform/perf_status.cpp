// The PDH status table and the status and machine-name texts built on it.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "platform/net.h"
#include "platform/perf.h"

namespace platform::perf {
namespace {

struct StatusRow {
  Status status;
  const char *text;
};

// Message texts of the PDH statuses, inserts ("%1") left as they stand.
constexpr StatusRow kStatusRows[] = {
    {0x00000000, "The returned data is valid."},
    {0x00000001, "The return data value is valid and different from the last sample."},
    {0x800007D0, "Unable to connect to specified machine or machine is off line."},
    {0x800007D1, "The specified instance is not present."},
    {0x800007D2,
     "There is more data to return than would fit in the supplied buffer. Allocate a larger buffer "
     "and call the function again."},
    {0x800007D3,
     "The data item has been added to the query, but has not been validated nor accessed. No other "
     "status information on this data item is available."},
    {0x800007D4, "The selected operation should be retried."},
    {0x800007D5, "No data to return."},
    {0x800007D6, "A counter with a negative denominator value was detected."},
    {0x800007D7, "A counter with a negative timebase value was detected."},
    {0x800007D8, "A counter with a negative value was detected."},
    {0x800007D9, "The user canceled the dialog box."},
    {0x800007DA, "The end of the log file was reached."},
    {0x800007DB, "A time out occurred while waiting for the asynchronous counter collection thread to end."},
    {0x800007DC,
     "Cannot change set default realtime data source. There are real time query sessions collecting "
     "counter data."},
    {0x80000BD5,
     "Unable to map to the performance counter name data files. The data will be read from the "
     "registry and stored locally."},
    {0x80000BF3, "The information passed is not valid."},
    {0xC0000BB8, "The specified object is not found on the system."},
    {0xC0000BB9, "The specified counter could not be found."},
    {0xC0000BBA, "The returned data is not valid."},
    {0xC0000BBB,
     "A PDH function could not allocate enough temporary memory to complete the operation. Close "
     "some applications or extend the page file and retry the function."},
    {0xC0000BBC, "The handle is not a valid PDH object."},
    {0xC0000BBD, "A required argument is missing or incorrect."},
    {0xC0000BBE, "Unable to find the specified function."},
    {0xC0000BBF, "No counter was specified."},
    {0xC0000BC0, "Unable to parse the counter path. Check the format and syntax of the specified path."},
    {0xC0000BC1, "The buffer passed by the caller is not valid."},
    {0xC0000BC2, "The requested data is larger than the buffer supplied. Unable to return the requested data."},
    {0xC0000BC3, "Unable to connect to the requested machine."},
    {0xC0000BC4, "The specified counter path could not be interpreted."},
    {0xC0000BC5, "The instance name could not be read from the specified counter path."},
    {0xC0000BC6, "The data is not valid."},
    {0xC0000BC7, "The dialog box data block was missing or not valid."},
    {0xC0000BC8, "Unable to read the counter and/or help text from the specified machine."},
    {0xC0000BC9, "Unable to create the specified log file."},
    {0xC0000BCA, "Unable to open the specified log file."},
    {0xC0000BCB, "The specified log file type has not been installed on this system."},
    {0xC0000BCC, "No more data is available."},
    {0xC0000BCD, "The specified record was not found in the log file."},
    {0xC0000BCE, "The specified data source is a log file."},
    {0xC0000BCF, "The specified data source is the current activity."},
    {0xC0000BD0, "The log file header could not be read."},
    {0xC0000BD1, "Unable to find the specified file."},
    {0xC0000BD2, "There is already a file with the specified file name."},
    {0xC0000BD3, "The function referenced has not been implemented."},
    {0xC0000BD4,
     "Unable to find the specified string in the list of performance name and explain text strings."},
    {0xC0000BD6, "The format of the specified log file is not recognized by the PDH DLL."},
    {0xC0000BD7, "The specified Log Service command value is not recognized."},
    {0xC0000BD8, "The specified query from the Log Service could not be found or could not be opened."},
    {0xC0000BD9,
     "The Performance Data Log Service key could not be opened. This may be due to insufficient "
     "privilege or because the service has not been installed."},
    {0xC0000BDA, "An error occurred while accessing the WBEM data store."},
    {0xC0000BDB,
     "Unable to access the desired machine or service. Check the permissions and authentication of "
     "the log service or the interactive user session against those on the machine or service being "
     "monitored."},
    {0xC0000BDC,
     "The maximum log file size specified is too small to log the selected counters. No data will be "
     "recorded in this log file. Specify a smaller set of counters to log or a larger file size and "
     "retry this call."},
    {0xC0000BDD, "Cannot connect to ODBC DataSource Name."},
    {0xC0000BDE,
     "SQL Database does not contain a valid set of tables for Perfmon, use PdhCreateSQLTables."},
    {0xC0000BDF, "No counters were found for this Perfmon SQL Log Set."},
    {0xC0000BE0, "Call to SQLAllocStmt failed with %1."},
    {0xC0000BE1, "Call to SQLAllocConnect failed with %1."},
    {0xC0000BE2, "Call to SQLExecDirect failed with %1."},
    {0xC0000BE3, "Call to SQLFetch failed with %1."},
    {0xC0000BE4, "Call to SQLRowCount failed with %1."},
    {0xC0000BE5, "Call to SQLMoreResults failed with %1."},
    {0xC0000BE6, "Call to SQLConnect failed with %1."},
    {0xC0000BE7, "Call to SQLBindCol failed with %1."},
    {0xC0000BE8, "Unable to connect to the WMI server on requested machine."},
    {0xC0000BE9, "Collection \"%1\" is already running."},
    {0xC0000BEA, "The specified start time is after the end time."},
    {0xC0000BEB, "Collection \"%1\" does not exist."},
    {0xC0000BEC, "The specified end time has already elapsed."},
    {0xC0000BED, "Collection \"%1\" did not start; check the application event log for any errors."},
    {0xC0000BEE, "Collection \"%1\" already exists."},
    {0xC0000BEF, "There is a mismatch in the settings type."},
    {0xC0000BF0, "The information specified does not resolve to a valid path name."},
    {0xC0000BF1, "The \"Performance Logs & Alerts\" service did not respond."},
    {0xC0000BF2, "The information passed is not valid."},
    {0xC0000BF4, "The name supplied is too long."},
    {0xC0000BF5,
     "SQL log format is incorrect. Correct format is SQL:<DSN-name>!<LogSet-Name>."},
    {0xC0000BF6,
     "Performance counter in PdhAddCounter call has already been added in the performance query. "
     "This counter is ignored."},
    {0xC0000BF7, "Unable to read counter information and data from input binary log files."},
    {0xC0000BF8, "At least one of the input binary log files contain fewer than two data samples."},
    {0xC0000BF9,
     "The version of the operating system on the computer named %1 is later than that on the local "
     "computer. This operation is not available from the local computer."},
    {0xC0000BFA, "%1 supports %2 or later. Check the operating system version on the computer named %3."},
    {0xC0000BFB, "The output file must contain earlier data than the file to be appended."},
    {0xC0000BFC, "Both files must have identical counters in order to append."},
    {0xC0000BFD, "Cannot alter CounterDetail table layout in SQL database."},
    {0xC0000BFE,
     "System is busy. A timeout occurred when collecting counters. Please retry later or increase "
     "the CollectTime registry value."},
};

// The few system texts this layer knows for statuses outside the PDH table.
std::optional<std::string_view> systemMessage(Status status) {
  if (status == 0) return std::string_view("The operation completed successfully.");
  return std::nullopt;
}

std::string hex(Status status) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", status);
  return text;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// The machine-name rule over the first `rows` rows of the local address table.
bool namesThisComputer(std::string_view host, size_t rows) {
  if (host.empty() || host == "127.0.0.1" || equalsNoCase(host, "localhost")) return true;
  std::string self = platform::net::hostName();
  if (!self.empty() && equalsNoCase(host, self)) return true;
  std::vector<platform::net::LocalAddress> table = platform::net::localAddressTable();
  for (size_t i = 0; i < table.size() && i < rows; ++i)
    if (host == platform::net::dottedQuad(table[i].Address)) return true;
  return false;
}

}  // namespace

std::optional<std::string_view> statusMessage(Status status) {
  for (const StatusRow &row : kStatusRows)
    if (row.status == status) return std::string_view(row.text);
  return std::nullopt;
}

int statusTableSize() { return static_cast<int>(std::size(kStatusRows)); }

std::string PdhStatusText(Status status, std::string_view function, StatusTable table) {
  std::optional<std::string_view> message = statusMessage(status);
  if (table == StatusTable::Console && status == 0) message.reset();
  if (message) return " 0x" + hex(status) + ", " + std::string(*message);
  std::string text = "PerfMon Failed, function: " + std::string(function) + ". Error 0x" + hex(status);
  if (std::optional<std::string_view> sys = systemMessage(status))
    text += " (" + std::string(*sys) + ")";
  return text;
}

std::optional<std::string> PerfMachineName(const std::string &host) {
  if (namesThisComputer(host, 32)) return std::nullopt;
  return host;
}

bool isLocalMachine(std::string_view machine) {
  while (!machine.empty() && machine.front() == '\\') machine.remove_prefix(1);
  return namesThisComputer(machine, SIZE_MAX);
}

}  // namespace platform::perf
