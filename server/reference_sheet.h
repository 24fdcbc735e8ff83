// The documents that carry a sheet of reference data between a client (kxadmin, kxhost) and the
// server's load and export methods. A sheet travels as it stands in the file, headings
// included, so that the server names every problem by the file's own sheet, row and column:
// a rowset with `l_row` (the row's number in the file) and the cells as texts `c1`, `c2`, ...;
// the first row holds the headings. The root carries the method's parameters.
#pragma once

#include <string>
#include <vector>

namespace kx::server {

struct SheetRow {
  long long number = 0;  // 1-based row of the file
  std::vector<std::string> cells;
};

struct Sheet {
  std::string name;  // the sheet's name, or the CSV file's name
  std::vector<SheetRow> rows;
};

// The load document for `kind` (see server/README.md, "Reference data"): root attributes
// kind, sheet, dryrun (0/1), remove (0/1) and any `extra` attributes.
std::string SheetDocument(const std::string& kind, const Sheet& sheet, bool dry_run, bool remove,
                          const std::vector<std::pair<std::string, std::string>>& extra = {});

// Several sheets in one document (the opening-positions workbook): the rowset has `vc_sheet`
// (the sheet's name) before `l_row` and the cells; root attributes kind, dryrun.
std::string WorkbookDocument(const std::string& kind, const std::vector<Sheet>& sheets,
                             bool dry_run);

// The rows of an export answer (headings first), or false with the reason.
bool SheetOfAnswer(const std::string& rowset_xml, Sheet& out, std::string& error);

}  // namespace kx::server
