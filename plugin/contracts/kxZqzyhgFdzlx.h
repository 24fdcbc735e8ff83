#pragma once
// The segments of a contract's total interest: the list dialog TFdzlxFrm and the entry dialog
// TFdzlxSet. Every change goes to the server at once under the contract number.
namespace kx::plugin {

// Shows the segment list of contract `contractNo` modally; new, edit and delete are offered
// only when `editable`. True when the dialog closed with OK.
bool ShowSegments(int accountSet, int contractNo, bool editable);

}  // namespace kx::plugin
