#pragma once
// Record-set XML and the XML builder the plug-in uses for its parameter documents. Both
// are thin faces of data/'s rowset codec and parameter-document helpers, so the host and
// the server read and write one dialect with one piece of code.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/recordset.h"
#include "data/variant.h"

namespace kx::host {

// Reads the record-set XML of an answer. An empty text, or one that is not a record set,
// gives false and a null `recordset` (an answer without rows); `error` receives the reason
// when given. What `recordset` held is dropped; when nothing else holds it, the rows read
// take its memory, so that a list read again maps no new pages for its cells.
bool XmlToRecordSet(std::string_view xml, std::shared_ptr<kx::data::RecordSet>& recordset,
                    std::string* error = nullptr);
// Writes a record set as record-set XML. Every value is escaped.
bool RecordSetToXml(const kx::data::RecordSet& recordset, std::string& xml);

// The text a value takes in a document: null as "", a whole day as "yyyy-mm-dd", a date
// with a time as "yyyy-mm-ddThh:mm:ss", numbers and texts as Variant::AsText.
std::string XmlValueText(const kx::data::Variant& value);

// An XML document to which attributes are set and read by element path: "" is the root
// element, "a/b" the first element b inside the first a inside the root (made when a set
// needs it). Setting on the root keeps the rest of the text byte for byte, so a record set
// with a key on its root stays the record set it was. A text that is not well-formed XML
// makes an operator that refuses every change (Ok() false) and reads nothing.
class TXMLOperator {
 public:
  explicit TXMLOperator(std::string_view xml = "<param/>");

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }

  // Sets names[i] to values[i]; false (nothing changed) when the lists differ in length,
  // a name is not an XML name, the path is not valid or the document is not well-formed.
  bool SetElement(std::string_view path, const std::vector<std::string>& names,
                  const std::vector<kx::data::Variant>& values);
  bool SetElement(std::string_view path, std::string_view name, const kx::data::Variant& value);

  // The attribute's text; empty when the element or the attribute is missing.
  std::string GetElementAttr(std::string_view path, std::string_view name) const;
  bool HasElementAttr(std::string_view path, std::string_view name) const;

  // The document's text as built so far.
  const std::string& Xml() const { return xml_; }

 private:
  std::string xml_;
  bool ok_ = true;
  std::string error_;
};

}  // namespace kx::host
