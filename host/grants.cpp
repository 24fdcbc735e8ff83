/*
 * Fetches a window's rights bits by sending the form id to the server as XML and reading one
 * column of the first row that comes back.
 */
#include "host/grants.h"

#include <string>

#include "data/paramdoc.h"
#include "host/business.h"
#include "host/xml.h"

namespace kx::host {

int GetFormGrantFunc(std::string_view form_id) {
  kx::data::ParamDoc doc("Param");
  doc.Set("FormID", form_id);
  const kx::data::XmlTextResult xml = doc.ToXml();
  if (!xml.ok) return 0;
  const data::Answer answer = CallBusinessMethod("Host_FormGrant", xml.xml);
  if (answer.status < 0) return 0;
  std::shared_ptr<kx::data::RecordSet> rows;
  // rows starts out null, so the conversion must succeed before RowCount is called.
  if (!XmlToRecordSet(answer.result, rows) || rows->RowCount() == 0) return 0;
  return static_cast<int>(rows->Value(0, "l_grant").AsInt(0));
}

int GetFormGrantFunc(int form_id) {
  return GetFormGrantFunc(std::to_string(form_id));
}

}  // namespace kx::host
