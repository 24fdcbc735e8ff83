/*
 * Turns a filter text into a tree, ties that tree to the fields of a record set and tests rows
 * against it. The lexer hands out one token at a time, and a recursive-descent parser builds
 * FilterNode objects from them, keeping the first error it meets with its byte position. Binding
 * copies the tree into BNode objects that hold a column index and a literal already converted to
 * the field's type, so bad fields and literals are reported before a row is tested. Matching then
 * walks the bound tree for one row and changes nothing in it.
 */
#include "data/filter.h"

#include <cstring>

#include "data/recordset.h"
#include "data/textnum.h"

namespace kx::data {
namespace {

// Deeper nesting than this is no filter a person writes; refusing it keeps the recursion
// of the parser and the evaluator bounded for any input.
constexpr int kMaxDepth = 64;

// Error is a token like the others, so that a lexing fault reaches the parser in the normal flow;
// its text is then the message.
enum class Tok { End, Name, Text, Number, Date, LParen, RParen, Op, Error };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // name, unquoted text, number or date text, operator
  std::size_t pos = 0;
  bool bracketed = false;  // a [name]: never a keyword
};

// Takes an unsigned char because a plain char may be negative and would fail the 0x80 test. Bytes
// from 0x80 up are accepted so that names in UTF-8 pass through whole, without being decoded.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '$';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Cuts the text into tokens on demand. It keeps only a view, so the text must outlive the lexer,
// while the tokens own copies of their parts.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Token Next() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\n')) {
      ++pos_;
    }
    Token t;
    t.pos = pos_;
    // At the end this returns an End token, and does so again on each further call, with the
    // text's length as position.
    if (pos_ >= text_.size()) return t;
    const char c = text_[pos_];
    if (c == '(' || c == ')') {
      t.kind = c == '(' ? Tok::LParen : Tok::RParen;
      ++pos_;
    } else if (c == '\'') {
      ++pos_;
      while (true) {
        if (pos_ >= text_.size()) return Fail(t, "the quoted text is not closed");
        if (text_[pos_] == '\'') {
          // A doubled quote is one quote inside the text and does not close it: 'a''b' gives a'b.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            t.text.push_back('\'');
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        t.text.push_back(text_[pos_++]);
      }
      t.kind = Tok::Text;
    } else if (c == '"') {
      return Fail(t, "texts are written in single quotes");
    } else if (c == '#') {
      const std::size_t close = text_.find('#', pos_ + 1);
      if (close == std::string_view::npos) return Fail(t, "the date is not closed with #");
      // The text between the signs is taken as it stands; whether it is a date is decided in
      // ParseCondition.
      t.text = std::string(text_.substr(pos_ + 1, close - pos_ - 1));
      t.kind = Tok::Date;
      pos_ = close + 1;
    } else if (c == '[') {
      const std::size_t close = text_.find(']', pos_ + 1);
      if (close == std::string_view::npos) return Fail(t, "the field name is not closed with ]");
      t.text = std::string(text_.substr(pos_ + 1, close - pos_ - 1));
      if (t.text.empty()) return Fail(t, "an empty field name");
      t.kind = Tok::Name;
      t.bracketed = true;
      pos_ = close + 1;
    } else if (c == '=' || c == '<' || c == '>' || c == '!') {
      // Two-character operators are tried first, so >= is not split into > and =. In A>=-5 the
      // minus is left for the number that follows.
      std::size_t len = 1;
      if (pos_ + 1 < text_.size()) {
        const char d = text_[pos_ + 1];
        if ((c == '<' && (d == '>' || d == '=')) || (c == '>' && d == '=') ||
            (c == '!' && d == '=')) {
          len = 2;
        }
      }
      t.text = std::string(text_.substr(pos_, len));
      if (t.text == "!") return Fail(t, "unknown operator !");
      t.kind = Tok::Op;
      pos_ += len;
    } else if (IsDigit(c) || ((c == '-' || c == '+' || c == '.') && pos_ + 1 < text_.size() &&
                              (IsDigit(text_[pos_ + 1]) || text_[pos_ + 1] == '.'))) {
      const std::size_t start = pos_;
      ++pos_;
      // Takes whatever looks like part of a number, so 1.2.3 is one token that ParseCondition then
      // has to convert or refuse as a whole. A sign is taken only right after e or E, which makes
      // 1-2 end after the 1.
      while (pos_ < text_.size()) {
        const char d = text_[pos_];
        if (IsDigit(d) || d == '.') {
          ++pos_;
        } else if ((d == 'e' || d == 'E')) {
          ++pos_;
          if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        } else {
          break;
        }
      }
      t.text = std::string(text_.substr(start, pos_ - start));
      t.kind = Tok::Number;
    } else if (IsNameStart(static_cast<unsigned char>(c))) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && IsNameChar(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      t.text = std::string(text_.substr(start, pos_ - start));
      t.kind = Tok::Name;
    } else {
      return Fail(t, std::string("unexpected character ") + c);
    }
    return t;
  }

 private:
  Token Fail(Token t, std::string message) {
    t.kind = Tok::Error;
    t.text = std::move(message);
    return t;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Keywords are ordinary Name tokens recognised by place and spelling. Brackets switch this off, so
// [AND] can name a field.
bool IsKeyword(const Token& t, const char* word) {
  return t.kind == Tok::Name && !t.bracketed && EqualsIgnoreCase(t.text, word);
}

// Recursive descent with one token of lookahead: cur_ is the first token not yet used, and each
// method leaves it just past what it has read. A null node means that an error has been recorded.
class Parser {
 public:
  explicit Parser(std::string_view text) : lexer_(text) { Advance(); }

  FilterResult Run() {
    FilterResult r;
    // An empty or blank text succeeds with a null expression.
    if (cur_.kind == Tok::End) {
      r.ok = true;
      return r;
    }
    std::shared_ptr<FilterNode> e = ParseOr(0);
    // ParseOr stops at the first token that cannot continue the expression. In A = 1 B = 2 that is
    // B, and without this check the rest would be dropped silently.
    if (e && cur_.kind != Tok::End) Fail(cur_.pos, "unexpected " + Describe(cur_));
    // Tested even when a node came back, because the Advance after the last literal may have met a
    // lexing error.
    if (!error_.empty()) {
      r.error = "filter: " + error_;
      r.position = errorPos_;
      return r;
    }
    r.ok = true;
    r.expr = std::move(e);
    return r;
  }

 private:
  void Advance() {
    cur_ = lexer_.Next();
    if (cur_.kind == Tok::Error) Fail(cur_.pos, cur_.text);
  }

  // Only the first error is kept, so the general messages that follow a lexing error do not hide
  // its cause. The null result lets callers report and leave in one statement.
  std::shared_ptr<FilterNode> Fail(std::size_t pos, std::string message) {
    if (error_.empty()) {
      error_ = std::move(message);
      errorPos_ = pos;
    }
    return nullptr;
  }

  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tok::End:
        return "end of the filter";
      case Tok::Text:
        return "text '" + t.text + "'";
      case Tok::LParen:
        return "(";
      case Tok::RParen:
        return ")";
      case Tok::Date:
        return "date #" + t.text + "#";
      default:
        return t.text;
    }
  }

  std::shared_ptr<FilterNode> Combine(FilterNode::Kind kind, std::shared_ptr<FilterNode> left,
                                      std::shared_ptr<FilterNode> right) {
    // Extends a node of the same kind instead of nesting: A AND B AND C becomes one And with three
    // children, so a long chain does not deepen the recursion. Only the left side is merged; A OR
    // (B OR C) keeps its inner Or as a child.
    if (left->kind == kind) {
      left->children.push_back(std::move(right));
      return left;
    }
    auto n = std::make_shared<FilterNode>();
    n->kind = kind;
    n->position = left->position;
    n->children.push_back(std::move(left));
    n->children.push_back(std::move(right));
    return n;
  }

  // A chain of operands joined by one keyword, flattened into one node.
  template <typename Operand>
  std::shared_ptr<FilterNode> ParseChain(FilterNode::Kind kind, const char* keyword, int depth,
                                         Operand operand) {
    // The operand method sets the precedence. OR chains take AND chains as operands, so A OR B AND
    // C becomes Or(A, And(B, C)). The depth is passed on unchanged, since a chain adds no nesting.
    std::shared_ptr<FilterNode> left = (this->*operand)(depth);
    while (left && IsKeyword(cur_, keyword)) {
      Advance();
      std::shared_ptr<FilterNode> right = (this->*operand)(depth);
      if (!right) return nullptr;
      left = Combine(kind, std::move(left), std::move(right));
    }
    return left;
  }

  std::shared_ptr<FilterNode> ParseOr(int depth) {
    return ParseChain(FilterNode::Kind::Or, "OR", depth, &Parser::ParseAnd);
  }

  std::shared_ptr<FilterNode> ParseAnd(int depth) {
    return ParseChain(FilterNode::Kind::And, "AND", depth, &Parser::ParseUnary);
  }

  // Reads one operand of an AND chain: a NOT, a group in parentheses or a condition. NOT takes
  // just the next operand, so NOT A AND B means (NOT A) AND B.
  std::shared_ptr<FilterNode> ParseUnary(int depth) {
    if (!error_.empty()) return nullptr;
    // Each NOT and each opening parenthesis adds one to the depth. A condition inside 63
    // parentheses still parses; a 64th gives depth 64 and this error.
    if (depth >= kMaxDepth) return Fail(cur_.pos, "the filter is nested too deeply");
    if (IsKeyword(cur_, "NOT")) {
      const std::size_t pos = cur_.pos;
      Advance();
      std::shared_ptr<FilterNode> child = ParseUnary(depth + 1);
      if (!child) return nullptr;
      auto n = std::make_shared<FilterNode>();
      n->kind = FilterNode::Kind::Not;
      n->position = pos;
      n->children.push_back(std::move(child));
      return n;
    }
    if (cur_.kind == Tok::LParen) {
      const std::size_t pos = cur_.pos;
      Advance();
      std::shared_ptr<FilterNode> inner = ParseOr(depth + 1);
      if (!inner) return nullptr;
      if (cur_.kind != Tok::RParen)
        return Fail(cur_.pos,
                    "expected ) for the ( at " + std::to_string(pos) + ", found " + Describe(cur_));
      Advance();
      // Parentheses leave no node of their own; they only shape the tree.
      return inner;
    }
    return ParseCondition();
  }

  std::shared_ptr<FilterNode> ParseCondition() {
    // Catches a misplaced keyword, as in A = 1 AND OR B = 2, instead of reading it as a field. NOT
    // does not arrive here, as ParseUnary takes it first.
    if (cur_.kind != Tok::Name ||
        (!cur_.bracketed &&
         (IsKeyword(cur_, "AND") || IsKeyword(cur_, "OR") || IsKeyword(cur_, "LIKE")))) {
      return Fail(cur_.pos, "expected a field name, found " + Describe(cur_));
    }
    auto n = std::make_shared<FilterNode>();
    n->kind = FilterNode::Kind::Condition;
    n->field = cur_.text;
    n->position = cur_.pos;
    Advance();
    if (!error_.empty()) return nullptr;
    if (IsKeyword(cur_, "IS")) {
      Advance();
      bool negated = false;
      if (IsKeyword(cur_, "NOT")) {
        negated = true;
        Advance();
      }
      if (!IsKeyword(cur_, "NULL")) return Fail(cur_.pos, "expected NULL after IS");
      Advance();
      n->op = negated ? FilterOp::IsNotNull : FilterOp::IsNull;
      return n;
    }
    bool notLike = false;
    if (IsKeyword(cur_, "NOT")) {
      Advance();
      if (!IsKeyword(cur_, "LIKE")) return Fail(cur_.pos, "expected LIKE after NOT");
      notLike = true;
    }
    if (IsKeyword(cur_, "LIKE")) {
      n->op = notLike ? FilterOp::NotLike : FilterOp::Like;
    } else if (cur_.kind == Tok::Op) {
      // This refers to the current token's text, so it must be used up before the Advance below
      // replaces the token.
      const std::string& o = cur_.text;
      // The lexer produces just seven operator texts, which leaves >= as the only one for the last
      // branch.
      n->op = o == "="                   ? FilterOp::Eq
              : (o == "<>" || o == "!=") ? FilterOp::Ne
              : o == "<"                 ? FilterOp::Lt
              : o == "<="                ? FilterOp::Le
              : o == ">"                 ? FilterOp::Gt
                                         : FilterOp::Ge;
    } else {
      return Fail(cur_.pos, "expected an operator after " + n->field + ", found " + Describe(cur_));
    }
    Advance();
    if (!error_.empty()) return nullptr;
    const std::size_t litPos = cur_.pos;
    switch (cur_.kind) {
      case Tok::Text:
        n->literal = Variant(cur_.text);
        break;
      case Tok::Number:
        // Decimal comes first to keep a literal such as 0.1 exact. A text it refuses, for instance
        // one with more than 38 significant digits, is tried as a double.
        if (auto d = Decimal::Parse(cur_.text)) {
          n->literal = Variant(*d);
        } else if (auto f = detail::ParseDouble(cur_.text)) {
          n->literal = Variant(*f);
        } else {
          return Fail(litPos, "'" + cur_.text + "' is not a number");
        }
        break;
      case Tok::Date:
        if (auto d = DateTime::ParseIsoDateTime(detail::TrimBlanks(cur_.text))) {
          n->literal = Variant(*d);
        } else {
          return Fail(litPos, "#" + cur_.text + "# is not a date (yyyy-mm-dd)");
        }
        break;
      case Tok::Name:
        if (IsKeyword(cur_, "TRUE") || IsKeyword(cur_, "FALSE")) {
          n->literal = Variant(IsKeyword(cur_, "TRUE"));
          break;
        }
        // A comparison with NULL is rewritten to the matching null test, so the evaluator meets no
        // null literal in an ordinary comparison. Ordering and LIKE have no such form and are
        // refused.
        if (IsKeyword(cur_, "NULL")) {
          if (n->op == FilterOp::Eq) {
            n->op = FilterOp::IsNull;
          } else if (n->op == FilterOp::Ne) {
            n->op = FilterOp::IsNotNull;
          } else {
            return Fail(litPos, "NULL can only be compared with = or <>");
          }
          break;
        }
        return Fail(litPos, "expected a value, found " + cur_.text +
                                " (texts are written in single quotes)");
      default:
        return Fail(litPos, "expected a value, found " + Describe(cur_));
    }
    Advance();
    return n;
  }

  Lexer lexer_;
  Token cur_;
  std::string error_;
  std::size_t errorPos_ = 0;
};

// Folds ASCII letters only; bytes of UTF-8 characters stay as they are.
unsigned char Fold(char c) {
  return static_cast<unsigned char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

}  // namespace

// The text need only live for this call, since the result owns its strings.
FilterResult ParseFilter(std::string_view text) {
  return Parser(text).Run();
}

// Matches without recursion by remembering only the latest star. On a mismatch that star takes one
// more byte and the match resumes behind it. For ABAC and %AC, the C fails against B, the star
// grows to AB, and AC then matches. Going back to earlier stars is not needed, because each had
// already found its earliest fit.
bool LikeMatch(std::string_view text, std::string_view pattern) {
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t t = 0, p = 0, starP = npos, starT = 0;
  // One pattern element at p: its literal byte and its length in the pattern.
  auto literalAt = [&](std::size_t at, unsigned char& ch) -> std::size_t {
    // Exactly one character between brackets stands for itself, so 50[%] matches only 50%. A [ in
    // any other setting is an ordinary character.
    if (pattern[at] == '[' && at + 2 < pattern.size() && pattern[at + 2] == ']') {
      ch = Fold(pattern[at + 1]);
      return 3;
    }
    ch = Fold(pattern[at]);
    return 1;
  };
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '%' || pattern[p] == '*')) {
      starP = p++;
      starT = t;
      continue;
    }
    if (p < pattern.size()) {
      unsigned char ch = 0;
      const std::size_t len = literalAt(p, ch);
      if (ch == Fold(text[t])) {
        p += len;
        ++t;
        continue;
      }
    }
    // Reached on a mismatch and also when the pattern is used up with text left over. Without a
    // star to stretch, both are final.
    if (starP == npos) return false;
    p = starP + 1;
    t = ++starT;
  }
  while (p < pattern.size() && (pattern[p] == '%' || pattern[p] == '*')) ++p;
  // Only stars may remain once the text is used up, since they can match nothing.
  return p == pattern.size();
}

namespace {

// A filter node made ready for one record set. The field's type decides which of the values below
// is filled; a column of -1 means that no field has been found.
struct BNode {
  FilterNode::Kind kind = FilterNode::Kind::Condition;
  std::vector<BNode> children;
  // Condition
  int col = -1;
  FieldType type = FieldType::Text;
  FilterOp op = FilterOp::Eq;
  std::string text;  // text literal or LIKE pattern
  // Set when the literal for an integer field is a whole number within 64 bits; the comparison
  // then uses intValue instead of decimalValue.
  bool intExact = false;
  std::int64_t intValue = 0;
  double floatValue = 0;
  Decimal decimalValue;
  DateTime dateValue;
  bool boolValue = false;
};

// Fills out from n recursively and stops at the first condition that cannot be bound.
Status BindNode(const FilterNode& n, const RecordSet& rs, BNode& out, std::size_t& pos) {
  out.kind = n.kind;
  if (n.kind != FilterNode::Kind::Condition) {
    out.children.resize(n.children.size());
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      if (Status s = BindNode(*n.children[i], rs, out.children[i], pos); !s) return s;
    }
    return Status::Ok();
  }
  // Set before the checks that can fail, so that after an error it points at the condition at
  // fault.
  pos = n.position;
  out.col = rs.FieldIndex(n.field);
  if (out.col < 0) return Status::Error("filter: there is no field " + n.field);
  out.type = rs.Field(out.col).type;
  out.op = n.op;
  if (n.op == FilterOp::IsNull || n.op == FilterOp::IsNotNull) return Status::Ok();
  const Variant& lit = n.literal;
  if (n.op == FilterOp::Like || n.op == FilterOp::NotLike) {
    // The pattern is kept as text whatever the field's type, because LIKE works on the text form
    // of the value.
    out.text = lit.AsText();
    return Status::Ok();
  }
  auto refuse = [&](const char* what) {
    return Status::Error("filter: " + std::string(KindName(lit.Kind())) + " '" + lit.AsText() +
                         "' is not " + what + " for field " + n.field);
  };
  switch (out.type) {
    case FieldType::Text:
      out.text = lit.AsText();
      break;
    case FieldType::Integer:
    case FieldType::Decimal:
    case FieldType::Float: {
      // A quoted number is welcome here: '100' is converted like 100, and a text that does not
      // convert is refused below.
      if (!lit.IsNumeric() && !lit.IsText()) return refuse("a number");
      if (out.type == FieldType::Float) {
        auto f = lit.ToDouble();
        if (!f) return refuse("a number");
        out.floatValue = *f;
        break;
      }
      auto d = lit.ToDecimal();
      if (!d) return refuse("a number");
      out.decimalValue = *d;
      // Normalizing first lets 100.00 count as whole. A literal such as 2.5 stays a decimal and is
      // not rounded, so for an integer field < 2.5 is true for 2 and = 2.5 is never true.
      if (out.type == FieldType::Integer && d->Normalized().scale() == 0) {
        if (auto i = d->ToInt64()) {
          out.intExact = true;
          out.intValue = *i;
        }
      }
      break;
    }
    case FieldType::Date: {
      if (lit.Kind() != VariantKind::Date && !lit.IsText()) return refuse("a date");
      auto d = lit.ToDate();
      if (!d) return refuse("a date");
      out.dateValue = *d;
      break;
    }
    case FieldType::Boolean: {
      if (lit.Kind() == VariantKind::Date) return refuse("a truth value");
      auto b = lit.ToBool();
      if (!b) return refuse("a truth value");
      out.boolValue = *b;
      break;
    }
  }
  return Status::Ok();
}

// Translates a three-way result, row value against literal, into the operator's answer. LIKE and
// the null tests are settled in Evaluate before this is called.
bool Holds(FilterOp op, int c) {
  switch (op) {
    case FilterOp::Eq:
      return c == 0;
    case FilterOp::Ne:
      return c != 0;
    case FilterOp::Lt:
      return c < 0;
    case FilterOp::Le:
      return c <= 0;
    case FilterOp::Gt:
      return c > 0;
    case FilterOp::Ge:
      return c >= 0;
    default:
      return false;
  }
}

template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// And and Or stop at the first child that decides the result. The walk recurses once per tree
// level, which the parser's depth limit keeps bounded.
bool Evaluate(const BNode& n, const RecordSet& rs, int row) {
  switch (n.kind) {
    case FilterNode::Kind::And:
      for (const BNode& c : n.children) {
        if (!Evaluate(c, rs, row)) return false;
      }
      return true;
    case FilterNode::Kind::Or:
      for (const BNode& c : n.children) {
        if (Evaluate(c, rs, row)) return true;
      }
      return false;
    case FilterNode::Kind::Not:
      // The parser gives a Not node exactly one child.
      return !Evaluate(n.children.front(), rs, row);
    case FilterNode::Kind::Condition:
      break;
  }
  const Variant& v = rs.Value(row, n.col);
  if (n.op == FilterOp::IsNull) return v.IsNull();
  if (n.op == FilterOp::IsNotNull) return !v.IsNull();
  // Must follow the two null tests above. A null value fails <> and NOT LIKE as well, so A <> 1 is
  // false for such a row while NOT (A = 1) is true.
  if (v.IsNull()) return false;
  if (n.op == FilterOp::Like || n.op == FilterOp::NotLike) {
    // A text value is matched in place; other kinds are first turned into text.
    const bool m = v.IsText() ? LikeMatch(*v.TextPtr(), n.text) : LikeMatch(v.AsText(), n.text);
    return n.op == FilterOp::Like ? m : !m;
  }
  // A record set other than the one bound may hold other kinds: such a row does not match.
  const VariantKind expected[] = {VariantKind::Int,  VariantKind::Float, VariantKind::Decimal,
                                  VariantKind::Text, VariantKind::Date,  VariantKind::Bool};
  // The table is indexed by the number of the field type, so its order must follow the enumerators
  // of FieldType. This check also guards the pointers dereferenced below, each of which is read
  // only for its own kind.
  if (v.Kind() != expected[static_cast<int>(n.type)]) return false;
  int c = 0;
  switch (n.type) {
    case FieldType::Text:
      c = CompareIgnoreCase(*v.TextPtr(), n.text);
      break;
    case FieldType::Integer:
      // Whole literals compare as integers; the others raise the row's integer to a Decimal, which
      // loses nothing.
      c = n.intExact ? Order(*v.IntPtr(), n.intValue)
                     : Decimal::Compare(Decimal(*v.IntPtr()), n.decimalValue);
      break;
    case FieldType::Decimal:
      c = Decimal::Compare(*v.DecimalPtr(), n.decimalValue);
      break;
    case FieldType::Float:
      c = Order(*v.FloatPtr(), n.floatValue);
      break;
    case FieldType::Date:
      c = Order(v.DatePtr()->Linear(), n.dateValue.Linear());
      break;
    case FieldType::Boolean:
      c = Order(*v.BoolPtr(), n.boolValue);
      break;
  }
  return Holds(n.op, c);
}

}  // namespace

struct BoundFilter::Impl {
  BNode root;
  bool any = true;  // no expression: every row matches
};

BoundFilter::BoundFilter() : impl_(std::make_unique<Impl>()) {}
// The destructor and the moves are defined here because unique_ptr needs the complete Impl to
// destroy it, and the header only declares that type.
BoundFilter::~BoundFilter() = default;
BoundFilter::BoundFilter(BoundFilter&&) noexcept = default;
BoundFilter& BoundFilter::operator=(BoundFilter&&) noexcept = default;

// The bound filter keeps no reference to the expression or the record set. Columns are stored by
// index, so the record set later given to Matches must have the same field layout.
BoundFilter BoundFilter::Bind(const std::shared_ptr<const FilterNode>& expr, const RecordSet& rs,
                              Status* status, std::size_t* position) {
  BoundFilter f;
  Status s;
  std::size_t pos = 0;
  if (expr) {
    // Cleared before binding, so that a filter that fails to bind does not pass for an empty one
    // matching every row.
    f.impl_->any = false;
    s = BindNode(*expr, rs, f.impl_->root, pos);
    if (!s) f.impl_->any = false;
  }
  if (status) *status = s;
  if (position) *position = s ? 0 : pos;
  return f;
}

bool BoundFilter::Matches(const RecordSet& rs, int row) const {
  // A filter that has been moved from has no Impl and matches nothing.
  if (!impl_) return false;
  if (impl_->any) return true;
  // A single condition whose field was not found still has column -1, which must not be used to
  // read a value.
  if (impl_->root.kind == FilterNode::Kind::Condition && impl_->root.col < 0) return false;
  return Evaluate(impl_->root, rs, row);
}

}  // namespace kx::data
