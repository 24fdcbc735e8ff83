// The documents the editors send for the writes that the tests and benchmarks of many writers
// at once make: a flow, a new contract, a rate and a segment, each of account set 1001 unless
// told otherwise. Values go in as given; ParamDoc escapes them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/paramdoc.h"
#include "data/recordset.h"
#include "data/rowset.h"

namespace kx::server::testing {

// The flow editor's save document; `item` names the flow an edit changes.
inline std::string FlowDoc(long long bh, const std::string& type, const std::string& day,
                           const std::string& csje, long long item = 0,
                           const std::string& ztbh = "1001") {
  kx::data::ParamDoc doc("param");
  doc.Set("ItemID", std::to_string(item));
  doc.Set("ztbh", ztbh);
  doc.Set("HTXXID", std::to_string(bh));
  doc.Set("ywlb", "1351");
  doc.Set("sclb", "1");
  doc.Set("vc_type", type);
  doc.Set("ywrq", day);
  doc.Set("csje", csje);
  doc.Set("fy", "0");
  doc.Set("yj", "0");
  doc.Set("zlx", "0");
  doc.Set("jxrq", "");
  doc.Set("bfzh", "");
  return doc.ToXml().xml;
}

// The contract editor's save document of a Shanghai financing repo of 1,000.00 from Monday
// 2026-03-02 to 2026-03-09 under number `l_bh`, without codes or fund account.
inline std::string NewContractDoc(long long l_bh, const std::string& xmbh) {
  kx::data::ParamDoc doc("param");
  doc.Set("ItemID", std::to_string(l_bh));
  doc.Set("ztbh", "1001");
  doc.Set("sclb", "1");
  doc.Set("ywlb", "1351");
  doc.Set("mxkm", "2202.01.01");
  doc.Set("xmbh", xmbh);
  doc.Set("csjyr", "2026-03-02");
  doc.Set("ghjyr", "2026-03-09");
  doc.Set("csje", "1000.00");
  doc.Set("fy", "0");
  doc.Set("yj", "0");
  doc.Set("zlx", "0");
  return doc.ToXml().xml;
}

// The rate table's entry of number `l_bh`: `percent` a year on 365 days.
inline std::string RateDoc(long long l_bh, const std::string& day,
                           const std::string& percent = "2.5") {
  kx::data::ParamDoc doc("Param");
  doc.Set("l_bh", std::to_string(l_bh));
  doc.Set("d_date", day);
  doc.Set("l_ztbh", "1001");
  doc.Set("en_ll", percent);
  doc.Set("en_njxts", "365");
  return doc.ToXml().xml;
}

// A segment of 100.00 total interest from `from` to `to`.
inline std::string SegmentDoc(long long l_bh, const std::string& from, const std::string& to) {
  kx::data::ParamDoc doc("Param");
  doc.Set("l_bh", std::to_string(l_bh));
  doc.Set("sdate", from);
  doc.Set("edate", to);
  doc.Set("en_zlx", "100.00");
  return doc.ToXml().xml;
}

// The pledged-bond list of a contract as its editor sends it: (security, quantity as typed).
inline std::string PledgedBondsDoc(long long l_bh,
                                   const std::vector<std::pair<long long, std::string>>& bonds) {
  kx::data::RecordSet rs;
  rs.AddField({"l_zqnm", kx::data::FieldType::Integer});
  rs.AddField({"en_sl", kx::data::FieldType::Text});
  for (const auto& [zqnm, quantity] : bonds) {
    rs.AddRow({kx::data::Variant(std::int64_t{zqnm}), kx::data::Variant(quantity)});
  }
  return kx::data::SetRootAttribute(kx::data::WriteRowset(rs), "ItemID", std::to_string(l_bh)).xml;
}

}  // namespace kx::server::testing
