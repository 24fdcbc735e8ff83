// The contract screens: one query of the contract list of 10,000 and 100,000 contracts
// through the list frame (answer parsed, loaded into the data set, formats set, grid bound),
// and opening a stored contract in the editor (every lookup and the record loaded into the
// controls) against a server that answers at once.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>
#include <memory>
#include <string>

#include "data/recordset.h"
#include "data/rowset.h"
#include "host/business.h"
#include "host/testing/scripted_server.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx_Edit.h"
#include "toolkit/forms.h"

namespace {

using kx::data::DateTime;
using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

RecordSet Table(std::vector<kx::data::FieldDef> fields, std::vector<std::vector<Variant>> rows) {
    RecordSet rs;
    for (auto& f : fields) rs.AddField(std::move(f));
    for (auto& r : rows) rs.AddRow(std::move(r));
    return rs;
}

std::string ContractList(int count) {
    RecordSet rs = Table({{"L_BH", FieldType::Integer},      {"L_ZTBH", FieldType::Integer},
                          {"L_SCLB", FieldType::Integer},    {"vc_cjbh", FieldType::Text},
                          {"vc_xmbh", FieldType::Text},      {"L_YWLB", FieldType::Integer},
                          {"d_sdate", FieldType::Date},      {"d_edate", FieldType::Date},
                          {"d_tqghr", FieldType::Date},      {"en_nll", FieldType::Decimal, 18, 6},
                          {"en_ye", FieldType::Decimal, 18, 2}, {"vc_mxkm", FieldType::Text},
                          {"vc_xwdm", FieldType::Text},      {"vc_gddm", FieldType::Text},
                          {"vc_qsbh", FieldType::Text},      {"l_sfjrjg", FieldType::Integer},
                          {"vc_hgdm", FieldType::Text},      {"L_CLBZ", FieldType::Integer},
                          {"vc_llr", FieldType::Text}},
                         {});
    for (int i = 0; i < count; ++i) {
        const DateTime start = DateTime::FromYmd(2024, 1 + i % 12, 1 + i % 28);
        rs.AddRow({i + 1, 1001 + i % 2, 1 + i % 2, "CJ" + std::to_string(i),
                   "HT" + std::to_string(i), i % 2 ? 1353 : 1351, start,
                   DateTime{start.value + 30}, Variant(), Decimal::FromMantissa(2500000 + i, 6),
                   Decimal::FromMantissa(100000000LL + i, 2), "KM1", "23801", "B882001001",
                   "QS001", i % 2, "204007", 1, "admin"});
    }
    return kx::data::WriteRowset(rs);
}

// Answers each method with a fixed rowset; other methods with no rows.
class CannedServer : public kx::host::ServerConnection {
  public:
    void Set(const std::string& method, const RecordSet& rows, int status = 0) {
        answers_[method] = {status, kx::data::WriteRowset(rows), {}};
    }
    void SetXml(const std::string& method, std::string xml) { answers_[method] = {0, xml, {}}; }
    kx::host::CallAnswer Call(const std::string& method, const std::string&) override {
        ++calls;
        const auto found = answers_.find(method);
        return found == answers_.end() ? kx::host::CallAnswer{} : found->second;
    }
    std::string UserName() const override { return "bench"; }
    long calls = 0;

  private:
    std::map<std::string, kx::host::CallAnswer> answers_;
};

bool Params(intptr_t, kxTextSink write, void* sink) {
    kx::plugin::WriteQueryParams(write, sink,
                                 "<Param QueryFlag=\"0\" FundID=\"1001\" d_date=\"2024-03-15\"/>");
    return true;
}

void BM_ContractListQuery(benchmark::State& state) {
    auto server = std::make_shared<CannedServer>();
    server->SetXml("GetTrade_ZQZYHgxx_List_PT", ContractList(static_cast<int>(state.range(0))));
    kx::host::testing::ScopedServerConnection guard(server);
    tk::TForm form(nullptr);
    form.SetBounds(0, 0, 1000, 600);
    auto* list = new kx::plugin::TFramTrade_ZQZYHGJY_Hgxx(&form, kx::plugin::QueryParams(&Params, 0));
    list->SetParent(&form);
    list->SetAlign(tk::alClient);
    form.Show();
    for (auto _ : state) {
        list->RefreshList();
        benchmark::DoNotOptimize(list->DBGridEh1->RowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_ContractListQuery)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenContractForEdit(benchmark::State& state) {
    auto server = std::make_shared<CannedServer>();
    server->Set("Host_UserAccountSets",
                Table({{"l_ztbh", FieldType::Integer}, {"vc_name", FieldType::Text},
                       {"vc_kind", FieldType::Text}, {"l_grant", FieldType::Integer}},
                      {{1001, "稳健增利", "fund", 3}}));
    server->Set("View_ZQZYHG_Hgxx",
                Table({{"l_ztbh", FieldType::Integer}, {"l_sclb", FieldType::Integer},
                       {"l_ywlb", FieldType::Integer}, {"vc_mxkm", FieldType::Text},
                       {"vc_cjbh", FieldType::Text}, {"vc_xmbh", FieldType::Text},
                       {"d_sdate", FieldType::Date}, {"d_edate", FieldType::Date},
                       {"d_tqghr", FieldType::Date}, {"vc_xwdm", FieldType::Text},
                       {"vc_qsbh", FieldType::Text}, {"vc_gddm", FieldType::Text},
                       {"en_bjbd", FieldType::Decimal, 18, 2}, {"en_fy", FieldType::Decimal, 18, 2},
                       {"en_yj", FieldType::Decimal, 18, 2}, {"vc_bfzh", FieldType::Text},
                       {"en_lxbd", FieldType::Decimal, 18, 2}, {"L_JXFF", FieldType::Integer},
                       {"l_sfjrjg", FieldType::Integer}},
                      {{1001, 1, 1353, "KM1", "CJ1", "HT1", DateTime::FromYmd(2024, 3, 4),
                        DateTime::FromYmd(2024, 4, 3), Variant(), "23802", "QS003", "B882001001",
                        1000000.0, 20.0, 10.0, "310501613600001001", 5000.0, Variant(), 1}}));
    server->Set("kxTradeMng_VIVIVOD_GetAccountCode_List",
                Table({{"vc_zh", FieldType::Text}, {"vc_mc", FieldType::Text}},
                      {{"310501613600001001", "托管户"}, {"310501613600001002", "备付金户"}}));
    server->Set("Get_GDXWlist", Table({{"vc_code", FieldType::Text}}, {{"23801"}, {"23802"}}));
    server->Set("Qsbh_List2", Table({{"vc_qsbh", FieldType::Text}, {"vc_mc", FieldType::Text}},
                                    {{"QS001", "中信"}, {"QS003", "华泰"}}));
    server->Set("GetZqzyhg_Kmbh", Table({{"KMBH", FieldType::Text}}, {{"KM1"}}));
    server->Set("kxTradeMng_VIVIVOD_GetOtherRecordCount",
                Table({{"CN", FieldType::Integer}}, {{0}}));
    kx::host::testing::ScopedServerConnection guard(server);
    long calls = 0;
    for (auto _ : state) {
        const long before = server->calls;
        auto editor = std::make_unique<kx::plugin::TFrmTrade_ZQZYHGJY_Hgxx_Edit>(nullptr);
        editor->SetContractNo(77);
        editor->SetMode(kx::plugin::TFrmTrade_ZQZYHGJY_Hgxx_Edit::emEdit);
        editor->LoadContract();
        benchmark::DoNotOptimize(editor->edthtxh->Text());
        calls = server->calls - before;
    }
    state.counters["calls_per_open"] = static_cast<double>(calls);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_OpenContractForEdit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
