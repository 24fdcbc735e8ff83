/*
 * Lets the contract editor run in a test against a server connection that answers from a map of
 * handlers in the same process. ContractTest installs the office as the connection; its Run
 * methods queue a script for the modal editor and then open it. Each request reaches
 * BackOffice::Call, which logs it, parses its document and passes it to the method's handler.
 * Tests prepare data or replace handlers before the request that needs them, and read the log
 * afterwards.
 */
#pragma once
// A small back office for the contract screens' tests: it answers every business method the
// list and the editor call from a handful of data (two account sets, their parameters, fund
// accounts, seats, shareholder codes, brokers bound to seats, a calendar of weekdays),
// records every call in order, and lets a test replace the answer of any method (a failure,
// other rows). Tests assert the documents that were sent and the boxes that were shown.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/datetime.h"
#include "data/paramdoc.h"
#include "data/recordset.h"
#include "data/rowset.h"
#include "host/business.h"
#include "host/kxutils.h"
#include "host/testing/scripted_server.h"
#include "host/xml.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx_Edit.h"
#include "plugin/contracts/tests/sidetables_fixture.h"
#include "toolkit/forms.h"
#include "toolkit/platform.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin::testing {

using kx::data::ParamDoc;
using Editor = TFrmTrade_ZQZYHGJY_Hgxx_Edit;

// The business date the host's clock gives (a Friday).
inline DateTime Today() {
  // The "Host_DatabaseDate" handler answers the same day at 16:30, so the two have to be changed
  // together.
  return Day(2024, 3, 15);
}

// Each row needs its values in the order of `fields`; nothing here checks that. Without rows the
// table still carries its columns, which the handlers use to answer an empty list.
inline RecordSet Table(std::vector<kx::data::FieldDef> fields,
                       std::vector<std::vector<Variant>> rows) {
  RecordSet rs;
  for (auto& f : fields) rs.AddField(std::move(f));
  for (auto& r : rows) rs.AddRow(std::move(r));
  return rs;
}

// One contract as "View_ZQZYHG_Hgxx" gives it; tests change what they need.
struct StoredContract {
  // RunEdit and RunView open 77 unless told otherwise, so an unchanged StoredContract is the one
  // they find once it has been passed to Store.
  int l_bh = 77;
  int l_ztbh = 1001;
  int l_sclb = 1;
  int l_ywlb = 1353;
  std::string vc_mxkm = "KM77";
  std::string vc_cjbh = "CJ77";
  std::string vc_xmbh = "HT77";
  // A Monday and a Wednesday 30 days later, so both pass the weekday calendar below.
  Variant d_sdate = Day(2024, 3, 4);
  Variant d_edate = Day(2024, 4, 3);
  Variant d_tqghr;
  // Seat, broker, shareholder code and fund account agree with the default handlers: market 1
  // offers seat "S1B" and code "G1", that seat offers broker "Q2", and set 1001 has account
  // "62001". Changing the market or the account set alone breaks this agreement.
  std::string vc_xwdm = "S1B";
  std::string vc_qsbh = "Q2";
  std::string vc_gddm = "G1";
  double en_bjbd = 1000000, en_fy = 20, en_yj = 10, en_lxbd = 5000;
  std::string vc_bfzh = "62001";
  Variant l_jxff;
  Variant l_sfjrjg = 1;

  // Values are matched to columns by position, not by name, so a new field goes into the same
  // place in both lists. The order is not that of the members: vc_bfzh comes before en_lxbd here.
  RecordSet Rows() const {
    return Table({{"l_bh", FieldType::Integer},         {"l_ztbh", FieldType::Integer},
                  {"l_sclb", FieldType::Integer},       {"l_ywlb", FieldType::Integer},
                  {"vc_mxkm", FieldType::Text},         {"vc_cjbh", FieldType::Text},
                  {"vc_xmbh", FieldType::Text},         {"d_sdate", FieldType::Date},
                  {"d_edate", FieldType::Date},         {"d_tqghr", FieldType::Date},
                  {"vc_xwdm", FieldType::Text},         {"vc_qsbh", FieldType::Text},
                  {"vc_gddm", FieldType::Text},         {"en_bjbd", FieldType::Decimal, 18, 2},
                  {"en_fy", FieldType::Decimal, 18, 2}, {"en_yj", FieldType::Decimal, 18, 2},
                  {"vc_bfzh", FieldType::Text},         {"en_lxbd", FieldType::Decimal, 18, 2},
                  {"L_JXFF", FieldType::Integer},       {"l_sfjrjg", FieldType::Integer}},
                 {{l_bh,    l_ztbh,  l_sclb,  l_ywlb,  vc_mxkm, vc_cjbh, vc_xmbh,
                   d_sdate, d_edate, d_tqghr, vc_xwdm, vc_qsbh, vc_gddm, en_bjbd,
                   en_fy,   en_yj,   vc_bfzh, en_lxbd, l_jxff,  l_sfjrjg}});
  }
};

// Some default handlers capture `this` to read the maps, so they are tied to this very object; a
// copy's handlers would still read the first one's data. The fixture therefore shares one office
// through a shared_ptr.
class BackOffice : public kx::host::ServerConnection {
 public:
  using Handler = std::function<kx::data::Answer(const ParamDoc& doc)>;

  BackOffice() { InstallDefaults(); }

  // Replaces what a method answers.
  void On(const std::string& method, Handler handler) { handlers_[method] = std::move(handler); }
  // Status and text are captured by value, because the handler runs long after this call has
  // returned.
  void Fail(const std::string& method, std::string error, int status = -1) {
    On(method, [status, error](const ParamDoc&) { return kx::data::Answer{status, {}, error}; });
  }
  // The rows are turned into XML at once, so changing `rows` afterwards has no effect, and each
  // later call gets the same answer whatever its document says.
  void Answer(const std::string& method, const RecordSet& rows, int status = 0) {
    const std::string xml = kx::data::WriteRowset(rows);
    On(method, [xml, status](const ParamDoc&) { return kx::data::Answer{status, xml, {}}; });
  }

  // Account-set parameters ("VIVIVODLXJSFS", "HGYW_VIVIVODJXSFHBFY").
  void SetParam(int accountSet, const std::string& name, const std::string& value) {
    // Setting the same name again for an account set replaces its value. The handler looks it up
    // on each request, so a change also reaches a dialog that is already open.
    params_[{accountSet, name}] = value;
  }
  void SetOtherRecords(int contractNo, int count) { other_records_[contractNo] = count; }
  // Keyed by the contract's own number, so storing a second contract with the same number replaces
  // the first.
  void Store(const StoredContract& contract) { contracts_[contract.l_bh] = contract; }
  // Only a count is kept; the segment list handler makes up that many equal rows. The first call
  // for a contract starts from 0.
  void AddSegment(int contractNo) { ++segments_[contractNo]; }
  // A document that is not well-formed is answered as if empty instead of failing the test.
  void AcceptMalformed(bool accept) { accept_malformed_ = accept; }

  // The call is logged before anything can refuse it, so the log also shows unknown methods and
  // malformed documents. Those mark the test as failed but return an error answer instead of
  // throwing, so the dialog and its script can run on to their end.
  kx::data::Answer Call(const std::string& method, const std::string& params) override {
    calls_.push_back({method, params});
    const auto handler = handlers_.find(method);
    if (handler == handlers_.end()) {
      ADD_FAILURE() << "unexpected business method " << method << " " << params;
      return {-1, {}, "no such method"};
    }
    ParamDoc doc;
    // A call without parameters is not parsed; its handler gets an empty document.
    if (!params.empty()) {
      kx::data::ParamDocResult parsed = kx::data::ParseParamDoc(params);
      if (!parsed.ok && !accept_malformed_) {
        ADD_FAILURE() << method << " got a malformed document " << params;
        return {-1, {}, "malformed"};
      }
      doc = parsed.doc;
    }
    return handler->second(doc);
  }
  std::string UserName() const override { return "tester"; }

  struct LoggedCall {
    std::string method, params;
  };
  // The reference shows the live log, which grows with later calls and is emptied by ClearLog;
  // Documents gives a copy that stays as it is.
  const std::vector<LoggedCall>& Calls() const { return calls_; }
  std::vector<std::string> Documents(const std::string& method) const {
    std::vector<std::string> out;
    for (const LoggedCall& c : calls_)
      if (c.method == method) out.push_back(c.params);
    return out;
  }
  std::string LastDocument(const std::string& method) const {
    const auto docs = Documents(method);
    return docs.empty() ? std::string("<none>") : docs.back();
  }
  int Count(const std::string& method) const { return static_cast<int>(Documents(method).size()); }
  // The methods called since the log was last cleared, in order, the host's own left out.
  std::vector<std::string> Methods() const {
    std::vector<std::string> out;
    // rfind with position 0 can match only at the start, so "Host_Dictionary" is left out while a
    // name with "Host_" further in would stay.
    for (const LoggedCall& c : calls_)
      if (c.method.rfind("Host_", 0) != 0) out.push_back(c.method);
    return out;
  }
  void ClearLog() { calls_.clear(); }

 private:
  static kx::data::Answer Ok(const RecordSet& rows, int status = 0) {
    return {status, kx::data::WriteRowset(rows), {}};
  }
  // For methods whose answer is the status number itself, such as the trading day check or a save.
  static kx::data::Answer Ok(int status = 0) { return {status, {}, {}}; }

  // Runs in the constructor, so what a test sets with On, Fail or Answer replaces the default.
  // Handlers that capture `this` look at the maps when called, not when installed, so data added
  // later still counts.
  void InstallDefaults() {
    On("Host_UserAccountSets", [](const ParamDoc&) {
      return Ok(Table({{"l_ztbh", FieldType::Integer},
                       {"vc_name", FieldType::Text},
                       {"vc_kind", FieldType::Text},
                       {"l_grant", FieldType::Integer}},
                      {{1001, "稳健增利", "fund", 3}, {1002, "恒信纯债", "fund", 3}}));
    });
    On("Host_DatabaseDate", [](const ParamDoc&) {
      return Ok(
          Table({{"d_now", FieldType::Date}}, {{DateTime::FromYmdHms(2024, 3, 15, 16, 30, 0)}}));
    });
    // Any dictionary name other than the user list gets the two account sets, with the numbers and
    // names of "Host_UserAccountSets".
    On("Host_Dictionary", [](const ParamDoc& doc) {
      RecordSet rows = doc.Get("Name") == "用户列表"
                           ? Table({{"vc_code", FieldType::Text}, {"vc_name", FieldType::Text}},
                                   {{"zs", "张三"}})
                           : Table({{"vc_code", FieldType::Text}, {"vc_name", FieldType::Text}},
                                   {{"1001", "稳健增利"}, {"1002", "恒信纯债"}});
      return Ok(rows);
    });
    On("Get_Account_SysParam", [this](const ParamDoc& doc) {
      const int fund = static_cast<int>(doc.GetInt("FundID").value_or(0));
      const auto found = params_.find({fund, doc.Get("Param")});
      // An unset parameter gives no row at all, which differs from one set to empty text: that
      // gives a row with an empty value.
      if (found == params_.end()) return Ok(Table({{"vc_value", FieldType::Text}}, {}));
      return Ok(Table({{"vc_value", FieldType::Text}}, {{found->second}}));
    });
    // Any account set other than "1001" gets the accounts that start with 621.
    On("kxTradeMng_VIVIVOD_GetAccountCode_List", [](const ParamDoc& doc) {
      const std::string set = doc.Get("ztbh");
      return Ok(Table({{"vc_zh", FieldType::Text}, {"vc_mc", FieldType::Text}},
                      {{set == "1001" ? "62001" : "62101", "托管户"},
                       {set == "1001" ? "62002" : "62102", "结算户"}}));
    });
    // Joins the three inputs, so a test can see from the result what was asked: set 1001, market 1
    // and type 1353 give "KM100111353".
    On("GetZqzyhg_Kmbh", [](const ParamDoc& doc) {
      return Ok(Table({{"KMBH", FieldType::Text}},
                      {{"KM" + doc.Get("ztbh") + doc.Get("sclb") + doc.Get("ywlb")}}));
    });
    // Seats "S<market>A", "S<market>B"; shareholder codes "G<market>" of either set.
    On("Get_GDXWlist", [](const ParamDoc& doc) {
      const std::string m = doc.Get("sclb");
      std::vector<std::vector<Variant>> rows;
      // Flag "1" asks for seats and anything else for shareholder codes: market 1 gives "S1A" and
      // "S1B", or just "G1".
      if (doc.Get("flag") == "1")
        rows = {{"S" + m + "A"}, {"S" + m + "B"}};
      else
        rows = {{"G" + m}};
      return Ok(Table({{"vc_code", FieldType::Text}}, rows));
    });
    // Brokers "Q1" and "Q2" for the first seat, "Q2" alone for any other.
    On("Qsbh_List2", [](const ParamDoc& doc) {
      const std::string seat = doc.Get("vc_bind_seat");
      std::vector<std::vector<Variant>> rows = {{"Q2", "华泰"}};
      // The seat's last letter decides, which relies on a market of one character: "S1A" gets "Q1"
      // then "Q2", "S1B" only "Q2". Inserting at the front makes "Q1" the first entry.
      if (seat.size() == 3 && seat[2] == 'A') rows.insert(rows.begin(), {"Q1", "中信"});
      return Ok(Table({{"vc_qsbh", FieldType::Text}, {"vc_mc", FieldType::Text}}, rows));
    });
    On("Vivivod_GetZyqList", [](const ParamDoc&) {
      return Ok(Table({{"l_zqnm", FieldType::Integer},
                       {"vc_zqdm", FieldType::Text},
                       {"vc_zqjc", FieldType::Text},
                       {"en_sl", FieldType::Decimal, 18, 2}},
                      {}));
    });
    On("View_ZQZYHG_Hgxx", [this](const ParamDoc& doc) {
      const auto found = contracts_.find(static_cast<int>(doc.GetInt("ItemID").value_or(0)));
      // An unknown number is refused with a negative status and a text, not answered with an empty
      // table. A document without ItemID looks for contract 0.
      if (found == contracts_.end()) return kx::data::Answer{-1, {}, "回购信息不存在"};
      return Ok(found->second.Rows());
    });
    // The number is the same for each request, so a test can name 501 before the editor opens, for
    // example to add segments to it.
    On("GetZqzyhg_ID", [](const ParamDoc&) {
      return Ok(Table({{"l_id", FieldType::Integer}}, {{501}}));
    });
    On("kxTradeMng_VIVIVOD_GetOtherRecordCount", [this](const ParamDoc& doc) {
      const int number = static_cast<int>(doc.GetInt("ITEMID").value_or(0));
      const auto found = other_records_.find(number);
      return Ok(Table({{"CN", FieldType::Integer}},
                      {{found == other_records_.end() ? 0 : found->second}}));
    });
    On("TradeMngPlus_Check_JYR", [this](const ParamDoc& doc) {
      const std::string text = doc.Get("ywrq");
      const DateTime day = kx::host::kxStrToDateTime(text, DateTime());
      // The remainder runs from 0 to 6: Friday 15 March 2024 leaves 6 and is answered with status
      // 1, the Saturday after it leaves 0 and is answered with 0. Holidays are not known here.
      const int weekday = static_cast<int>(day.value) % 7;  // 0 Saturday, 1 Sunday
      return Ok(weekday > 1 ? 1 : 0);
    });
    On("VIVIVOD_FdzlxList", [this](const ParamDoc& doc) {
      const int number = static_cast<int>(doc.GetInt("l_bh").value_or(0));
      std::vector<std::vector<Variant>> rows;
      // Reading a contract without segments adds a zero count to the map and yields no rows. The
      // rows made are alike and span the default dates of StoredContract.
      for (int i = 0; i < segments_[number]; ++i)
        rows.push_back({Day(2024, 3, 4), Day(2024, 4, 3), 100.0, number});
      return Ok(Table({{"d_sdate", FieldType::Date},
                       {"d_edate", FieldType::Date},
                       {"en_zlx", FieldType::Decimal, 18, 2},
                       {"l_bh", FieldType::Integer}},
                      rows));
    });
    // A saved contract answers its number.
    for (const char* save : {"ADD_ZQZYHG_Hgxx", "Edit_ZQZYHG_Hgxx"})
      On(save, [](const ParamDoc& doc) {
        // The saved number travels back as the status, so saving contract 501 answers 501; without
        // ItemID the status is 0.
        return Ok(static_cast<int>(doc.GetInt("ItemID").value_or(0)));
      });
    // These answer plain success and change no data: after "Del_VIVIVOD_FdzlxList" the segment
    // count is what it was. Tests check such calls through the log.
    for (const char* plain :
         {"Update_Zyq_Vivivod", "Del_VIVIVOD_FdzlxList", "GetZqzyhg_Deletell", "Del_ZQZYHG_Hgxx"})
      On(plain, [](const ParamDoc&) { return Ok(); });
    // The rate table is empty unless a test replaces this answer with rows of its own.
    On("GetZqzyhg_hgllList", [](const ParamDoc&) {
      return Ok(Table({{"VC_DATE", FieldType::Text},
                       {"D_DATE", FieldType::Date},
                       {"EN_LL", FieldType::Decimal, 18, 6},
                       {"l_jxnts", FieldType::Integer}},
                      {}));
    });
  }

  std::map<std::string, Handler> handlers_;
  std::map<std::pair<int, std::string>, std::string> params_;
  std::map<int, int> other_records_;
  std::map<int, StoredContract> contracts_;
  std::map<int, int> segments_;
  bool accept_malformed_ = false;
  std::vector<LoggedCall> calls_;
};

// The back office installed for a test, with a scripted platform for the dialogs and boxes.
class ContractTest : public ::testing::Test {
 protected:
  ContractTest() : office(std::make_shared<BackOffice>()), guard(office) {}

  // Opens a new contract of account set `accountSet` and runs `script` in the open dialog;
  // the script ends the dialog. Gives what NewContract gave.
  bool RunNew(const std::function<void(Editor&)>& script, int* number = nullptr,
              const char* accountSet = "1001") {
    // The script is queued first, because NewContract opens the editor and the script has to be
    // waiting for it. Capturing `script` by reference works since the dialog runs and ends within
    // this call.
    platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit",
                          [&](tk::TForm& form) { script(As<Editor>(form)); });
    // Starts at -1 so that a test can tell when NewContract gave no number.
    int contractNo = -1;
    const bool saved = NewContract(accountSet, contractNo);
    if (number != nullptr) *number = contractNo;
    return saved;
  }
  bool RunEdit(const std::function<void(Editor&)>& script, int contractNo = 77) {
    platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit",
                          [&](tk::TForm& form) { script(As<Editor>(form)); });
    return EditContract(contractNo);
  }
  bool RunView(const std::function<void(Editor&)>& script, int contractNo = 77) {
    platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit",
                          [&](tk::TForm& form) { script(As<Editor>(form)); });
    return ViewContract(contractNo);
  }

  BackOffice& server() { return *office; }

  // Declaration order matters: `guard` is built from `office`, so `office` comes first.
  // Destruction runs the other way, so the scripted platform goes first, then the installed
  // connection, and last this reference to the office.
  std::shared_ptr<BackOffice> office;
  kx::host::testing::ScopedServerConnection guard;
  tk::testing::ScriptedPlatformScope platform;
};

// Whether a person can change the control: not locked and not disabled.
inline bool Editable(const tk::TControl* control) {
  if (!control->Enabled()) return false;
  // A control without a "ReadOnly" property gives no value here and counts as editable as long as
  // it is enabled.
  const std::optional<Variant> readOnly = control->GetPropertyValue("ReadOnly");
  return !(readOnly && readOnly->AsBool());
}

// The position of an account set among those a chooser offers; -1 when it is not offered.
inline int OfferedIndex(const kx::host::TkxComboBook& chooser, std::int64_t number) {
  // The result is a position in the chooser's list, not an account set number; the first match
  // wins.
  const auto& offered = chooser.Offered();
  for (size_t i = 0; i < offered.size(); ++i)
    if (offered[i].number == number) return static_cast<int>(i);
  return -1;
}

// The labels a drop-down offers, joined by "|".
inline std::string Entries(const tk::TComboBox& combo) {
  std::string out;
  // The separator goes before each label but the first, so labels A and B give "A|B" and an empty
  // list gives "". One comparison thus checks labels, count and order.
  for (int i = 0; i < combo.Items().Count(); ++i) out += (i ? "|" : "") + combo.Items()[i];
  return out;
}

}  // namespace kx::plugin::testing
