/*
 * Gives the screens parameters, dictionary lists, dates and workbook rows by two routes. The
 * account parameter is asked of the server through CallService. The other services look up their
 * function with CommonFunction at each call, and a null result sends them to their fallback:
 * untouched lists, a clock, or a plain false. DefaultBusinessDate builds on GetDatabaseDate, so it
 * inherits that clock fallback.
 */
#include "plugin/shell/kxPubUtils.h"

#include <algorithm>
#include <array>

#include "data/variant.h"
#include "host/ini.h"
#include "host/kxcommon.h"
#include "host/libproc.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

namespace {

// A function of the host's common library, or null when the library, its interface version
// or the function is missing: a library built for other argument types is never called.
template <class Fn>
Fn CommonFunction(const HostServices& host, std::string_view name) {
  const auto version = kx::host::GetLibProc<kx::host::KxCommonAbiVersionFn>(host.common_library,
                                                                            "KxCommonAbiVersion");
  // Fn is only the caller's claim about the signature; the equal version is what lets the found
  // address be called as that type.
  if (version == nullptr || version() != kx::host::kCommonAbiVersion) return nullptr;
  return kx::host::GetLibProc<Fn>(host.common_library, name);
}

bool ShowsCodesByDefault(std::string_view dictionary) {
  static constexpr std::array<std::string_view, 3> kAccountSets = {"用户账套", "基金账套",
                                                                   "管理账套"};
  for (std::string_view name : kAccountSets) {
    if (dictionary == name) return true;
  }
  return false;
}

// Keeps both lists in update mode for the life of the guard, also when filling fails.
class UpdateScope {
 public:
  UpdateScope(tk::TStrings& a, tk::TStrings& b) : a_(a), b_(b) {
    a_.BeginUpdate();
    b_.BeginUpdate();
  }
  ~UpdateScope() {
    b_.EndUpdate();
    a_.EndUpdate();
  }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

 private:
  // Held by reference, so both lists must outlive the guard.
  tk::TStrings& a_;
  tk::TStrings& b_;
};

}  // namespace

SysParamAnswer GetAccountSysParam(int fund_id, std::string_view name,
                                  std::string_view default_value) {
  // The default is put in first and only a returned row replaces it. A successful call without
  // rows therefore also gives the default, and the value alone does not show whether the parameter
  // exists.
  SysParamAnswer answer{0, std::string(default_value)};
  const ServiceAnswer call =
      CallService(method::Get_Account_SysParam,
                  FillTemplate("<Param FundID=\"%d\" Param=\"%s\" Default=\"%s\" Desc=\"\"/>",
                               fund_id, kx::data::ToUpperAscii(name), default_value),
                  FailureBox::WithText("获取参数", kMbWarning));
  answer.status = call.status;
  if (call.RowCount() > 0) answer.value = call.First(0).AsText();
  return answer;
}

int FillDictionary(std::string_view dictionary, tk::TStrings& codes, tk::TStrings& labels,
                   std::optional<bool> show_codes, const HostServices& host) {
  const auto fill =
      CommonFunction<kx::host::FillDictionaryToItemsFn>(host, "FillDictionaryToItems");
  if (fill == nullptr) return 0;
  UpdateScope updating(codes, labels);
  // A string_view need not end in NUL, and the host function takes a bare pointer.
  const std::string name(dictionary);
  const int count = fill(name.c_str(), &codes, &labels);
  // An explicit choice by the caller wins over the dictionary's own default, also when it is
  // false.
  if (count > 0 && show_codes.value_or(ShowsCodesByDefault(dictionary))) {
    // The shorter list sets the bound, so no index runs past either one. Code "01" with label
    // "Cash" becomes "01_Cash".
    const int pairs = std::min(codes.Count(), labels.Count());
    for (int i = 0; i < pairs; ++i) labels.SetStrings(i, codes[i] + "_" + labels[i]);
  }
  return count;
}

kx::data::DateTime GetDatabaseDate(const HostServices& host) {
  if (const auto now = CommonFunction<kx::host::GetDatabaseDateFn>(host, "GetDatabaseDate")) {
    double value = 0;
    // A negative answer means the host has no date; control then falls through to the clock, as
    // for a missing function.
    if (now(&value) >= 0) return kx::data::DateTime(value);
  }
  return host.clock != nullptr ? host.clock->Now() : kx::data::DateTime::Now();
}

kx::data::DateTime DefaultBusinessDate(const HostServices& host) {
  int step = 0;
  const std::string ini = host.ini_file.empty() ? kx::host::IniFilename() : host.ini_file;
  if (!kx::host::ReadIniValue(ini, "SysInfo", "AccountDateStep", step)) step = 0;
  // The time is dropped before the step is added: 15:20 on a Friday with step 1 gives Saturday, as
  // weekends are not skipped.
  return GetDatabaseDate(host).DayPart().AddDays(step);
}

bool ReadWorkbook(std::string_view query, std::string_view file_name, bool first_row_names,
                  kx::data::RecordSet& rows, const HostServices& host, std::string* why) {
  if (why) why->clear();
  const auto read = CommonFunction<kx::host::ReadExcelFileFn>(host, "ReadExcelFile");
  if (read == nullptr) return false;
  // Cleared only once a reader is found, so a failed read cannot leave the previous workbook's
  // rows looking current.
  rows = kx::data::RecordSet();
  const std::string q(query), file(file_name);
  return read(q.c_str(), file.c_str(), first_row_names ? 1 : 0, &rows, why) != 0;
}

}  // namespace kx::plugin
