#pragma once
// The pledged bonds of a repo contract: the list dialog TFrmBdZqList over the contract's
// pledged-bond document and the entry dialog TFrmBdzqSet in which one bond and its quantity
// are chosen. Nothing is sent to the server from here; the contract editor sends the document
// when the contract is saved.
#include <string>
#include <string_view>

namespace kx::plugin {

// Edits the pledged-bond document (record-set XML with l_zqnm, vc_zqdm, vc_zqjc, en_sl) of a
// contract of market `marketCode`. Returns -1 when the dialog was cancelled (or could not be
// edited) and leaves `document` alone; otherwise replaces `document` with the edited rows and
// returns their number.
int ShowPledgedBonds(std::string_view marketCode, std::string& document, bool editable);

}  // namespace kx::plugin
