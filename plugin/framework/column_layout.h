#pragma once
// What a user made of a list's columns (widths, order, columns switched off), kept per user
// and per list in the host's ini file and put back when the list is made again. Each column
// is stored under its field name, so a list whose query gains or loses a column keeps the
// rest: a stored field the list no longer shows is skipped, a column never stored keeps its
// place and its defaults. The columns the frame makes itself (serial number, tick box) are
// left alone. A stored width other than the column's own is the user's and wins over the
// widening of the first fill; a width the frame widened to is stored as the column's own, so
// the next start widens it to that day's rows.
//
// Failures: an unreadable or unwritable ini file leaves the columns as they are; nothing is
// reported (the layout is a convenience, not data).
#include <string>
#include <string_view>

namespace kx::plugin {

class TBaseListFrame;

// The ini section of one user's layout of one list.
std::string ColumnLayoutSection(std::string_view user, std::string_view list);

// Writes the frame's columns to the ini file (the host's when `ini_file` is empty).
void SaveColumnLayout(const TBaseListFrame& frame, std::string_view user, std::string_view list,
                      const std::string& ini_file = {});
// Applies what was stored; at least one column always stays visible.
void RestoreColumnLayout(TBaseListFrame& frame, std::string_view user, std::string_view list,
                         const std::string& ini_file = {});

}  // namespace kx::plugin
