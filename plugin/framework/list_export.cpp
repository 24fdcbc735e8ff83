/*
 * Builds an export title from a query document and runs the host's Excel component over a grid
 * under that title. ExportList fetches the document; ListExportTitle reads the account set and the
 * dates from it and asks the service for the account set's name. Making a title therefore costs a
 * service call each time.
 */
#include "plugin/framework/list_export.h"

#include <memory>

#include "host/export.h"
#include "host/kxutils.h"
#include "host/xml.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

namespace {

// A date text of the query document in the form the title shows it; unreadable as day 0.
std::string TitleDate(const std::string& text) {
  return kx::host::kxDateToStr(kx::host::kxStrToDateTime(text, kx::data::DateTime()));
}

// The name of an account set; empty when it has none or the lookup failed (after its box).
std::string AccountSetName(const std::string& fundId) {
  const ServiceAnswer answer =
      CallService(method::GetZTMC_List_Trade, BuildParams("<param/>", {{"ZTBH", fundId}}),
                  FailureBox::Always("获取指定账套的账套名称", kMbError));
  const kx::data::Variant& name = answer.First("vc_name");
  return name.IsNull() ? std::string() : name.AsText();
}

}  // namespace

std::string ListExportTitle(const std::string& document, const ListExportTexts& texts,
                            const std::string& queryFlag) {
  kx::host::TXMLOperator parsed(document);
  // A document that does not parse gives empty attributes, so a title still comes out.
  auto attr = [&](const char* name) {
    return parsed.Ok() ? parsed.GetElementAttr("", name) : std::string();
  };
  const std::string fundId = attr("FundID");
  const std::string name = AccountSetName(fundId);
  const std::string dates =
      texts.singleDate != nullptr && queryFlag == "0"
          ? TitleDate(attr(texts.singleDate))
          : TitleDate(attr(texts.beginDate)) + "_" + TitleDate(attr(texts.endDate));
  // Only "]" is added here, so stemWithoutName has to bring its own opening bracket. The other
  // form adds "_[" itself: stem "S_", FundID 12 and name "N" give "S_12_N_[dates]".
  if (name.empty()) return texts.stemWithoutName + dates + "]";
  return texts.stemWithName + fundId + "_" + name + "_[" + dates + "]";
}

void ExportList(tk::TComponent* owner, tk::TDBGridEh* grid, const QueryParams& params,
                const ListExportTexts& texts, const std::string& queryFlag) {
  const std::optional<std::string> document = params.Fetch();
  if (!document) return;
  const std::string title = ListExportTitle(*document, texts, queryFlag);
  // Deleted on return, so repeated exports do not pile up components under the owner.
  auto exporter = std::make_unique<kx::host::TRepExportExcel>(owner);
  exporter->SetGrid(grid);
  exporter->SetTitle(title);
  exporter->SetCaption(texts.caption);
  exporter->SetOptions(kx::host::eoWriteTitle | kx::host::eoAskFileName);
  exporter->Execute();
}

}  // namespace kx::plugin
