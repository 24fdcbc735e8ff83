#include "data/rowset_quick_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "data/recordset_access.h"
#include "data/rowset_read_parts.h"
#include "data/utf8.h"

// The quick reader must agree with the tree reader on every document it accepts: the same
// fields, rows and values, or no answer at all so that the tree reader decides. What relies on
// it: the server's answers are read by the quick reader, hostile or hand-made documents by the
// tree reader, and a caller must not be able to tell which one read a document. The fuzz target
// fuzz_rowset (data/fuzz/fuzz_rowset.cpp) checks it on every input it tries, by reading each
// input with both readers and comparing what they read; run it with
//   scripts/fuzz.sh 600 rowset

namespace kx::data::rowset_detail {
namespace {

// One pass over the text for the form writers make, without a tree of the rows: only the
// elements around them (root, schema, rs:data and its wrappers) are kept, in a small pugixml
// document so the schema is read by the same code. It reads a strict subset of XML: at the
// first thing outside it (comments, DOCTYPE, CDATA, text, an unknown entity, a bad name,
// any error at all) it gives up, and the full reader takes the document from the start, so
// what is accepted, refused and reported stays exactly the full reader's.
class QuickReader {
 public:
  explicit QuickReader(std::string_view xml)
      : xml_(xml), p_(xml.data()), end_(xml.data() + xml.size()) {}

  bool Run(RecordSet& rs) {
    rs_ = &rs;
    if (!SkipDeclaration()) return false;
    while (true) {
      SkipBlanks();
      if (p_ == end_) break;
      if (*p_ != '<' || rootDone_) return false;
      if (!Element()) return false;
    }
    if (!rootDone_ || !open_.empty()) return false;
    if (!schemaRead_ && !StartSchema(pugi::xml_node())) return false;
    return true;
  }

 private:
  enum class Mode { Tree, Data, Insert, Update, Skip };
  struct Open {
    std::string_view name;
    Mode mode;
    pugi::xml_node node;  // in the skeleton, for Tree, Data, Insert and Update
  };
  struct Attr {
    std::string_view name;
    std::string_view raw;  // between the quotes, entities not yet replaced
    bool plain = true;     // nothing in raw to replace
  };

  enum : std::uint8_t { kBlank = 1, kNameStart = 2, kNameChar = 4, kSpecial = 8, kRefused = 16 };

  // One lookup per byte in the loops over the text.
  static constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> t{};
    for (char c : {' ', '\t', '\n', '\r'}) t[static_cast<unsigned char>(c)] |= kBlank;
    for (int c = 0; c < 256; ++c) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
      if (letter) t[c] |= kNameStart | kNameChar;
      if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':') t[c] |= kNameChar;
    }
    // What makes a value more than its bytes: references, and what the full reader folds;
    // a NUL or '<' it refuses.
    for (char c : {'&', '\t', '\n', '\r'}) t[static_cast<unsigned char>(c)] |= kSpecial;
    t[0] |= kRefused;
    t['<'] |= kRefused;
    return t;
  }();

  static std::uint8_t Class(char c) { return kClasses[static_cast<unsigned char>(c)]; }
  static bool Blank(char c) { return Class(c) & kBlank; }
  static bool NameStart(char c) { return Class(c) & kNameStart; }
  static bool NameChar(char c) { return Class(c) & kNameChar; }

  void SkipBlanks() {
    const char* q = p_;
    while (q != end_ && Blank(*q)) ++q;
    p_ = q;
  }

  bool SkipDeclaration() {
    constexpr std::string_view kDecl = "<?xml";
    if (xml_.substr(0, kDecl.size()) != kDecl) return true;
    if (xml_.size() <= kDecl.size() || !Blank(xml_[kDecl.size()])) return false;
    const std::size_t close = xml_.find("?>", kDecl.size());
    if (close == std::string_view::npos) return false;
    const std::string_view body = xml_.substr(kDecl.size(), close - kDecl.size());
    if (body.find_first_of(std::string_view("<>\0", 3)) != std::string_view::npos) return false;
    p_ = xml_.data() + close + 2;
    return true;
  }

  bool Name(std::string_view& name) {
    const char* start = p_;
    if (p_ == end_ || !NameStart(*p_)) return false;
    const char* q = p_;
    while (q != end_ && NameChar(*q)) ++q;
    p_ = q;
    name = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return p_ != end_ && (Blank(*p_) || *p_ == '/' || *p_ == '>' || *p_ == '=');
  }

  // The attributes of a start tag up to its end; `empty` for "/>".
  bool Attributes(bool& empty) {
    attrs_.clear();
    while (true) {
      const bool spaced = p_ != end_ && Blank(*p_);
      SkipBlanks();
      if (p_ == end_) return false;
      if (*p_ == '>') {
        ++p_;
        empty = false;
        return true;
      }
      if (*p_ == '/') {
        if (end_ - p_ < 2 || p_[1] != '>') return false;
        p_ += 2;
        empty = true;
        return true;
      }
      Attr a;
      if (!spaced || !Name(a.name)) return false;
      SkipBlanks();
      if (p_ == end_ || *p_ != '=') return false;
      ++p_;
      SkipBlanks();
      if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) return false;
      const char quote = *p_++;
      const char* start = p_;
      // Locals, not members, in the byte loops: a char store may alias them.
      const char* q = p_;
      std::uint8_t seen = 0;
      while (q != end_ && *q != quote) seen |= Class(*q++);
      p_ = q;
      // Checked even where the value is never read: the full reader refuses these.
      if (seen & kRefused) return false;
      a.plain = !(seen & kSpecial);
      if (p_ == end_) return false;
      a.raw = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      attrs_.push_back(a);
    }
  }

  // The value of an attribute with its entities replaced; false for anything the full reader
  // would read otherwise (whitespace it folds, entities it leaves, bytes it stops at).
  static bool Decode(std::string_view raw, std::string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < raw.size()) {
      const std::size_t stop = raw.find_first_of(std::string_view("&<\t\n\r\0", 6), i);
      if (stop == std::string_view::npos) {
        out.append(raw.substr(i));
        return true;
      }
      out.append(raw.substr(i, stop - i));
      if (raw[stop] != '&') return false;
      const std::size_t semi = raw.find(';', stop);
      if (semi == std::string_view::npos) return false;
      const std::string_view ref = raw.substr(stop + 1, semi - stop - 1);
      if (ref == "amp")
        out += '&';
      else if (ref == "lt")
        out += '<';
      else if (ref == "gt")
        out += '>';
      else if (ref == "quot")
        out += '"';
      else if (ref == "apos")
        out += '\'';
      else if (!CharRef(ref, out))
        return false;
      i = semi + 1;
    }
    return true;
  }

  bool Value(const Attr& a, std::string_view& value) {
    if (a.plain) {
      value = a.raw;
      return true;
    }
    if (!Decode(a.raw, value_)) return false;
    value = value_;
    return true;
  }

  static bool CharRef(std::string_view ref, std::string& out) {
    if (ref.size() < 2 || ref[0] != '#') return false;
    const bool hex = ref[1] == 'x';
    const std::string_view digits = ref.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 7) return false;
    std::uint32_t code = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return false;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    const bool ok = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                    (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    if (!ok) return false;
    AppendUtf8(out, code);
    return true;
  }

  // The element as a skeleton node under `parent`, with its attributes.
  bool Keep(pugi::xml_node parent, std::string_view name, pugi::xml_node& node) {
    node = parent.append_child(std::string(name).c_str());
    for (const Attr& a : attrs_) {
      std::string_view value;
      if (!Value(a, value)) return false;
      node.append_attribute(std::string(a.name).c_str()).set_value(std::string(value).c_str());
    }
    return true;
  }

  // An element at p_ ('<'): a start tag, or the end tag of the innermost open element.
  bool Element() {
    ++p_;
    if (p_ == end_) return false;
    if (*p_ == '/') {
      ++p_;
      std::string_view name;
      if (!Name(name)) return false;
      SkipBlanks();
      if (p_ == end_ || *p_ != '>' || open_.empty() || open_.back().name != name) return false;
      ++p_;
      open_.pop_back();
      if (open_.empty()) rootDone_ = true;
      return true;
    }
    std::string_view name;
    bool empty = false;
    if (!Name(name) || !Attributes(empty)) return false;

    Open entry{name, Mode::Skip, {}};
    if (open_.empty()) {
      if (!Keep(skeleton_, name, entry.node)) return false;
      entry.mode = Mode::Tree;
      root_ = entry.node;
    } else {
      const Open& parent = open_.back();
      switch (parent.mode) {
        case Mode::Skip:
          break;
        case Mode::Tree:
          if (!Keep(parent.node, name, entry.node)) return false;
          entry.mode = Mode::Tree;
          if (parent.node == root_ && !dataSeen_ && Is(entry.node, Ns::Rs, "data")) {
            dataSeen_ = true;
            entry.mode = Mode::Data;
            if (!StartSchema(entry.node)) return false;
          }
          break;
        case Mode::Data:
        case Mode::Insert:
        case Mode::Update:
          if (!RowLevel(parent, name, entry)) return false;
          break;
      }
    }
    if (empty) {
      if (open_.empty()) rootDone_ = true;
    } else {
      open_.push_back(entry);
    }
    return true;
  }

  // An element among the rows: a row, a wrapper of rows, or rows that do not count.
  bool RowLevel(const Open& parent, std::string_view name, Open& entry) {
    for (const Attr& a : attrs_) {
      if (a.name.starts_with("xmlns")) return false;
    }
    const QName q = Split(name);
    // Rows share their parent: resolve its prefix once.
    if (parent.node != nsParent_ || q.prefix != nsPrefix_) {
      nsParent_ = parent.node;
      nsPrefix_.assign(q.prefix);
      ns_ = ElementNs(parent.node, q.prefix);
    }
    const Ns ns = ns_;
    if (ns == Ns::Z && q.local == info_.rowName) return Row();
    if (ns != Ns::Rs) return false;
    if (parent.mode == Mode::Data) {
      if (q.local == "insert" || q.local == "update") {
        entry.mode = q.local == "insert" ? Mode::Insert : Mode::Update;
        return Keep(parent.node, name, entry.node);
      }
      return q.local == "delete";  // its rows are skipped
    }
    return parent.mode == Mode::Update && q.local == "original";
  }

  bool Row() {
    const std::size_t width = info_.xmlNames.size();
    if (width > 0 && rows_ + 1 > CellLimit(xml_) / width) return false;
    if (rows_ + 1 > static_cast<std::size_t>(INT32_MAX)) return false;
    Variant* cells = RecordSetAccess::AppendRows(*rs_, 1);
    cells_->StartRow(rows_, cells);
    ++rows_;
    for (const Attr& a : attrs_) {
      std::string_view value;
      if (!Value(a, value) || cells_->Read(a.name, value)) return false;
    }
    return true;
  }

  // Reads the schema when the rows begin (or at the end, when there are none), with room
  // for the rows the rest of the text can hold.
  bool StartSchema(pugi::xml_node data) {
    schemaRead_ = true;
    pugi::xml_node schema;
    for (pugi::xml_node c = root_.first_child(); c && c != data; c = c.next_sibling()) {
      if (Is(c, Ns::Schema, "Schema")) {
        schema = c;
        break;
      }
    }
    if (!schema || ReadSchema(schema, *rs_, info_)) return false;
    cells_.emplace(info_, rs_->Fields());
    const std::size_t width = info_.xmlNames.size();
    if (data && width > 0) {
      // Every row starts with '<': what is left of the text holds no more rows than that.
      const std::size_t tags = CountLessThan(p_, end_);
      RecordSetAccess::Reserve(*rs_, std::min(tags, CellLimit(xml_) / width));
    }
    return true;
  }

  // The '<' bytes in [from, end), eight at a time.
  static std::size_t CountLessThan(const char* from, const char* end) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kLt = 0x3C3C3C3C3C3C3C3CULL;
    std::size_t n = 0;
    for (; end - from >= 8; from += 8) {
      std::uint64_t w;
      std::memcpy(&w, from, 8);
      const std::uint64_t x = w ^ kLt;  // a zero byte where there was a '<'
      const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
      n += static_cast<std::size_t>(((zero >> 7) * 0x0101010101010101ULL) >> 56);
    }
    for (; from < end; ++from) n += *from == '<';
    return n;
  }

  std::string_view xml_;
  const char* p_;
  const char* end_;
  RecordSet* rs_ = nullptr;
  pugi::xml_document skeleton_;
  pugi::xml_node root_;
  std::vector<Open> open_;
  std::vector<Attr> attrs_;
  std::string value_;
  bool rootDone_ = false;
  bool dataSeen_ = false;
  bool schemaRead_ = false;
  SchemaInfo info_;
  std::optional<CellReader> cells_;
  std::size_t rows_ = 0;
  pugi::xml_node nsParent_;
  std::string nsPrefix_;
  Ns ns_ = Ns::None;
};

}  // namespace

bool ParseQuick(std::string_view xml, RecordSet& rs) {
  QuickReader quick(xml);
  return quick.Run(rs);
}

}  // namespace kx::data::rowset_detail
