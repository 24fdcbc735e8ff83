/*
 * Turns the JSON text of one audit row into a map from column name to optional text. ParseAuditRow
 * drives a Reader, a cursor that only moves forward, through one flat object: brace, name, colon,
 * scalar, comma. Blanks are skipped before each of these, so compact and spaced JSON parse alike.
 * Any failure ends the whole parse with nullopt, so a caller never gets a half-filled row.
 */
#include "server/audit_json.h"

#include "data/utf8.h"

namespace kx::server {

namespace {

// Holds a view and not a copy, so the text must outlive the reader. at_ never passes the end of
// the text. After a failed String or Scalar it may stand in the middle of a token, so parsing has
// to stop there.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    Blanks();
    return at_ == text_.size();
  }

  // A string that never closes, a raw control character and an unknown escape all give nullopt.
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      switch (const char e = text_[at_++]) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::optional<unsigned> code = Hex4();
          if (!code) return std::nullopt;
          if (*code >= 0xD800 && *code < 0xDC00) {  // a pair of UTF-16 halves
            if (!(Take('\\') && at_ < text_.size() && text_[at_++] == 'u')) return std::nullopt;
            const std::optional<unsigned> low = Hex4();
            if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
            code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (*code >= 0xDC00 && *code < 0xE000) {
            return std::nullopt;
          }
          kx::data::AppendUtf8(out, *code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // A number, true, false or null, as the text the row keeps.
  std::optional<std::optional<std::string>> Scalar() {
    Blanks();
    if (at_ < text_.size() && text_[at_] == '"') {
      std::optional<std::string> s = String();
      if (!s) return std::nullopt;
      return std::optional<std::string>(std::move(*s));
    }
    for (const auto& [word, value] : {std::pair{"null", ""}, {"true", "1"}, {"false", "0"}}) {
      const std::string_view w(word);
      if (text_.substr(at_, w.size()) == w) {
        at_ += w.size();
        // The outer optional says a value was read, the empty inner one that it is null; a bare
        // nullopt would mean malformed text.
        if (w == "null") return std::optional<std::string>();
        return std::optional<std::string>(value);
      }
    }
    const std::size_t from = at_;
    // The characters are kept and not converted, so 1.50 keeps its last zero and a long integer
    // loses no digits.
    while (at_ < text_.size() &&
           std::string_view("+-.0123456789eE").find(text_[at_]) != std::string_view::npos) {
      ++at_;
    }
    // Nothing taken means a nested object, an array or a stray character.
    if (at_ == from) return std::nullopt;
    return std::optional<std::string>(std::string(text_.substr(from, at_ - from)));
  }

 private:
  std::optional<unsigned> Hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return value;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<AuditRow> ParseAuditRow(std::string_view json) {
  AuditRow row;
  Reader in(json);
  if (in.AtEnd()) return row;
  if (!in.Take('{')) return std::nullopt;
  if (in.Take('}')) return in.AtEnd() ? std::optional<AuditRow>(row) : std::nullopt;
  do {
    // After a trailing comma no quote follows, so the text is refused here.
    std::optional<std::string> name = in.String();
    if (!name || !in.Take(':')) return std::nullopt;
    auto value = in.Scalar();
    if (!value) return std::nullopt;
    // A name that comes twice keeps its last value.
    row[*name] = std::move(*value);
  } while (in.Take(','));
  if (!in.Take('}') || !in.AtEnd()) return std::nullopt;
  return row;
}

}  // namespace kx::server
