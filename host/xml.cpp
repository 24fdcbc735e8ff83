/*
 * Turns record-set XML into rows and back through the data layer's codec, and edits attributes in
 * an XML document held as text. The operator keeps no parsed tree: its constructor checks the text
 * once, and later calls split the path and work from the text again. The empty path goes to the
 * root-attribute helpers, other paths through a pugixml tree parsed for that call. Changes are
 * built in a local copy and stored in xml_ at the end, so a refused change leaves the document as
 * it was.
 */
#include "host/xml.h"

#include <pugixml.hpp>
#include <sstream>

#include "data/paramdoc.h"
#include "data/rowset.h"
#include "data/xmlescape.h"

namespace kx::host {
namespace {

// The parts are views into `path`, so they are valid only as long as its characters are. "a/b"
// gives "a" and "b"; an empty path gives no parts with `ok` true, which callers take as the root.
// Since a bad name also gives no parts, and "a/" still gives "a", callers must test `ok` before
// using the result.
std::vector<std::string_view> SplitPath(std::string_view path, bool& ok) {
  std::vector<std::string_view> parts;
  ok = true;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!kx::data::IsXmlName(part)) {
      ok = false;
      return {};
    }
    parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
    if (path.empty()) ok = false;  // a trailing '/'
  }
  return parts;
}

pugi::xml_node Walk(pugi::xml_node node, const std::vector<std::string_view>& parts, bool create) {
  for (const std::string_view part : parts) {
    // pugixml looks names up by NUL-terminated string, which a view into the path does not
    // provide.
    const std::string name(part);
    pugi::xml_node next = node.child(name.c_str());
    if (!next) {
      if (!create) return {};
      next = node.append_child(name.c_str());
    }
    node = next;
  }
  return node;
}

}  // namespace

bool XmlToRecordSet(std::string_view xml, std::shared_ptr<kx::data::RecordSet>& recordset,
                    std::string* error) {
  // Moving the pointer out leaves the caller with null on each failure return and adds no holder:
  // a use count of 1 below then means that no other owner shares the rows, so their memory can be
  // handed to the parser.
  const std::shared_ptr<kx::data::RecordSet> before = std::move(recordset);
  recordset.reset();
  if (xml.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    if (error) *error = "no record set";
    return false;
  }
  kx::data::RowsetResult parsed = before && before.use_count() == 1
                                      ? kx::data::ParseRowset(xml, std::move(*before))
                                      : kx::data::ParseRowset(xml);
  if (!parsed.ok) {
    if (error) *error = parsed.error;
    return false;
  }
  recordset = std::make_shared<kx::data::RecordSet>(std::move(parsed.rs));
  return true;
}

bool RecordSetToXml(const kx::data::RecordSet& recordset, std::string& xml) {
  xml = kx::data::WriteRowset(recordset);
  return true;
}

std::string XmlValueText(const kx::data::Variant& value) {
  if (value.IsNull()) return {};
  if (const auto* date = value.DatePtr())
    return date->IsWholeDay() ? date->ToIsoDate() : date->ToIsoDateTime();
  return value.AsText();
}

TXMLOperator::TXMLOperator(std::string_view xml) : xml_(xml) {
  const kx::data::ParamDocResult parsed = kx::data::ParseParamDoc(xml_);
  if (!parsed.ok) {
    ok_ = false;
    error_ = parsed.error.empty() ? "not a well-formed XML document" : parsed.error;
  }
}

bool TXMLOperator::SetElement(std::string_view path, const std::vector<std::string>& names,
                              const std::vector<kx::data::Variant>& values) {
  if (!ok_ || names.size() != values.size()) return false;
  for (const std::string& name : names)
    if (!kx::data::IsXmlName(name)) return false;
  // XML cannot carry a NUL; pugixml would cut the value at it.
  for (const kx::data::Variant& value : values)
    if (kx::data::HoldsNul(XmlValueText(value))) return false;
  bool path_ok = true;
  const auto parts = SplitPath(path, path_ok);
  if (!path_ok) return false;

  if (parts.empty()) {
    std::string text = xml_;
    for (std::size_t i = 0; i < names.size(); ++i) {
      kx::data::XmlTextResult set =
          kx::data::SetRootAttribute(text, names[i], XmlValueText(values[i]));
      if (!set.ok) return false;
      text = std::move(set.xml);
    }
    xml_ = std::move(text);
    return true;
  }

  pugi::xml_document doc;
  if (!doc.load_buffer(xml_.data(), xml_.size(), pugi::parse_default | pugi::parse_declaration))
    return false;
  pugi::xml_node node = Walk(doc.document_element(), parts, true);
  if (!node) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A name given twice finds the attribute its first pass set, so the last value wins.
    pugi::xml_attribute a = node.attribute(names[i].c_str());
    if (!a) a = node.append_attribute(names[i].c_str());
    a.set_value(XmlValueText(values[i]).c_str());
  }
  std::ostringstream out;
  // The flag keeps pugixml from adding a declaration of its own; one already in the text was kept
  // by parse_declaration and is written back.
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  xml_ = out.str();
  return true;
}

bool TXMLOperator::SetElement(std::string_view path, std::string_view name,
                              const kx::data::Variant& value) {
  return SetElement(path, std::vector<std::string>{std::string(name)},
                    std::vector<kx::data::Variant>{value});
}

bool TXMLOperator::HasElementAttr(std::string_view path, std::string_view name) const {
  if (!ok_) return false;
  bool path_ok = true;
  const auto parts = SplitPath(path, path_ok);
  if (!path_ok) return false;
  if (parts.empty()) return kx::data::GetRootAttribute(xml_, name).has_value();
  pugi::xml_document doc;
  if (!doc.load_buffer(xml_.data(), xml_.size())) return false;
  const pugi::xml_node node = Walk(doc.document_element(), parts, false);
  return node && node.attribute(std::string(name).c_str());
}

std::string TXMLOperator::GetElementAttr(std::string_view path, std::string_view name) const {
  if (!ok_) return {};
  bool path_ok = true;
  const auto parts = SplitPath(path, path_ok);
  if (!path_ok) return {};
  if (parts.empty()) return kx::data::GetRootAttribute(xml_, name).value_or(std::string());
  pugi::xml_document doc;
  if (!doc.load_buffer(xml_.data(), xml_.size())) return {};
  const pugi::xml_node node = Walk(doc.document_element(), parts, false);
  // A missing attribute is a null handle whose value() is "", so this result cannot tell it from
  // an empty one; HasElementAttr can.
  return node ? node.attribute(std::string(name).c_str()).value() : std::string();
}

}  // namespace kx::host
