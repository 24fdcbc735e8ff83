#pragma once
// The exports of libkxCommon.so and libkxSkin.so, found by name at run time through
// GetLibProcAddress (host/libproc.h). The names are plain C symbols; the arguments are
// objects of our own libraries (data/, toolkit/), which the host, these libraries and the
// plug-in share in one process. Nothing here throws across the boundary; what an export
// allocates its caller never frees.
#include <string>

#include "data/recordset.h"
#include "toolkit/forms.h"
#include "toolkit/strings.h"

namespace kx::host {

inline constexpr const char* kCommonLibrary = "libkxCommon.so";
inline constexpr const char* kSkinLibrary = "libkxSkin.so";

// Raised when an argument type of these exports changes.
inline constexpr int kCommonAbiVersion = 2;

extern "C" {

// "KxCommonAbiVersion": kCommonAbiVersion of the library that was loaded; a caller checks it
// before using the other exports.
using KxCommonAbiVersionFn = int (*)();

// "FillDictionaryToItems": replaces both lists with the entries of a host dictionary
// ("用户账套", "基金账套", "管理账套": the session user's account sets, all or by kind, code
// the account-set number; "用户列表": the users, code the login), pairwise, and gives the
// number of entries. A server failure shows its text in an error box titled "获取字典数据",
// leaves both lists as they were and gives 0.
using FillDictionaryToItemsFn = int (*)(const char* dictionary, tk::TStrings* codes,
                                        tk::TStrings* labels);

// "GetDatabaseDate": the server's current date and time as a day count from 1899-12-30.
// Gives 0 and sets *value; a negative status when the server cannot say (value untouched),
// so the caller can fall back to its own clock.
using GetDatabaseDateFn = int (*)(double* value);

// "ReadExcelFile": reads the first worksheet (or the one the query names) of an .xls file.
// `query` is "select * from [$A1:IU65535]" or another sheet and range in that form;
// `file_name` is opened as given (a relative name against the working folder) and must be a
// regular file. Every row of the range from its first row on, up to the last row that holds
// a value, becomes a row of `rows`, each cell the text the cell shows (a whole number
// without decimals, a date as yyyy-mm-dd) or null when empty; the fields are text, one per
// column of the range up to the last column that holds a value, named F1, F2, ... in
// column order. With `first_row_names` not 0 the first row names the fields instead and is
// not a row; a blank heading, or one that another field already took, keeps a name of the
// F1, F2, ... kind that is still free. Gives 1 on success, 0 when the file cannot be read
// (rows then empty, and the reason, a text for a person, in `why` unless it is null). A
// malformed file is read in a separate process and can never bring the caller down.
using ReadExcelFileFn = int (*)(const char* query, const char* file_name, int first_row_names,
                                kx::data::RecordSet* rows, std::string* why);

// "SkinDialogForm" (libkxSkin.so): gives a dialog the host's look; flags 0 is the plain
// dialog skin. A null form is ignored.
using SkinDialogFormFn = void (*)(tk::TForm* form, int flags);

}  // extern "C"

}  // namespace kx::host
