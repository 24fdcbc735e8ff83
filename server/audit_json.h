// Reads the rows the audit trail keeps as JSON (audit_log.vc_before and vc_after). Both back
// ends write one flat object of the row's columns: SQLite's json_object in column order,
// PostgreSQL's to_jsonb in its own key order with blanks after the separators.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kx::server {

// A column's value as text: numbers as written, strings unescaped, true and false as "1" and
// "0", null as nullopt.
using AuditRow = std::map<std::string, std::optional<std::string>, std::less<>>;

// nullopt when the text is not one flat JSON object of numbers, strings, truth values and
// nulls; an empty text is an empty row (an insert has no row before, a delete none after).
std::optional<AuditRow> ParseAuditRow(std::string_view json);

}  // namespace kx::server
