// The quick rowset reader, internal to data/ (ParseRowset is the entry): one pass over the text
// for the plain documents writers make, without a tree of the rows.
//
// The quick reader must agree with the tree reader on every document it accepts: the same
// fields, rows and values, or no answer at all so that the tree reader decides. What relies on
// it: the server's answers are read by the quick reader, hostile or hand-made documents by the
// tree reader, and a caller must not be able to tell which one read a document. The fuzz target
// fuzz_rowset (data/fuzz/fuzz_rowset.cpp) checks it on every input it tries, by reading each
// input with both readers and comparing what they read; run it with
//   scripts/fuzz.sh 600 rowset
#pragma once

#include <string_view>

#include "data/recordset.h"

namespace kx::data::rowset_detail {

// True when the quick reader read the whole document into `rs` (an empty record set before the
// call); false when it gave up, leaving `rs` in no particular state, and the tree reader is to
// read the document from the start.
bool ParseQuick(std::string_view xml, RecordSet& rs);

}  // namespace kx::data::rowset_detail
