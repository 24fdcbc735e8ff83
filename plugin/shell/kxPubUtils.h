#pragma once
// Small services every screen uses to reach the host: an account set's system parameter, code
// and label lists from the host's dictionaries, the database date and the default business
// date, and the workbook reader of the import. None keeps state between calls.
//
// The dictionary, database-date and workbook services come from libkxCommon.so, found by name
// at each call. A missing library or function (or one built for another interface version) is
// not an error: the lists stay as they were, the date comes from the local clock, and the
// workbook read fails quietly.
#include <optional>
#include <string>
#include <string_view>

#include "data/datetime.h"
#include "data/recordset.h"
#include "host/kxcommon.h"
#include "toolkit/strings.h"

namespace kx::plugin {

// Where the services find the host's pieces; the defaults are the host's own. Tests point
// them at other libraries, ini files and clocks.
struct HostServices {
  std::string common_library = kx::host::kCommonLibrary;
  std::string ini_file;                    // empty: the host application's ini file
  const kx::data::Clock* clock = nullptr;  // null: the local clock of this machine
};

struct SysParamAnswer {
  int status = 0;     // the business method's status; negative when it failed
  std::string value;  // the default unless the answer had a row
};

// The system parameter `name` (sent in upper case) of account set `fund_id`. A failure with
// a text shows it in a warning box titled "获取参数".
SysParamAnswer GetAccountSysParam(int fund_id, std::string_view name,
                                  std::string_view default_value);

// The two parameters the editors read, with their defaults.
inline constexpr char kInterestMethodParam[] = "VIVIVODLXJSFS";              // "1" rate table
inline constexpr char kTradeAmountNetsFeesParam[] = "HGYW_VIVIVODJXSFHBFY";  // "0" no

// Fills `codes` and `labels` pairwise from the host dictionary `dictionary` and gives the
// number of entries. When codes are shown, each label becomes "<code>_<label>"; by default
// they are shown for the account-set dictionaries "用户账套", "基金账套" and "管理账套" only.
int FillDictionary(std::string_view dictionary, tk::TStrings& codes, tk::TStrings& labels,
                   std::optional<bool> show_codes = std::nullopt, const HostServices& host = {});

// The server's current date and time; the local clock's when the host cannot tell.
kx::data::DateTime GetDatabaseDate(const HostServices& host = {});

// The date new records start on: the database date's day plus "AccountDateStep" of section
// "SysInfo" of the host's ini file, in calendar days (0 when the setting is missing).
kx::data::DateTime DefaultBusinessDate(const HostServices& host = {});

// Reads the rows of a workbook. With `first_row_names` the first row names the fields.
// False, without a message, when the reader is missing or the file cannot be read; `rows` is
// cleared before a read and left alone when there is no reader. `why`, when given, receives
// the reader's reason for a failure (a text for a person; empty when there is no reader).
bool ReadWorkbook(std::string_view query, std::string_view file_name, bool first_row_names,
                  kx::data::RecordSet& rows, const HostServices& host = {},
                  std::string* why = nullptr);

}  // namespace kx::plugin
