// Placeholder bodies so that the headers link while the implementation lands.
#include "data/datetime.h"
#include "data/decimal.h"
#include "data/filter.h"
#include "data/paramdoc.h"
#include "data/recordset.h"
#include "data/rowset.h"
#include "data/variant.h"
#include "data/xmlescape.h"

namespace kx::data {
// Every day is refused here, and the Try functions below agree by returning an empty optional.
// FromYmd and FromYmdHms have no way to refuse, so they give a default DateTime whatever the
// arguments.
bool DateTime::IsValidYmd(int, int, int) { return false; }
std::optional<DateTime> DateTime::TryFromYmd(int, int, int) { return {}; }
std::optional<DateTime> DateTime::TryFromYmdHms(int, int, int, int, int, int) { return {}; }
DateTime DateTime::FromYmd(int, int, int) { return {}; }
DateTime DateTime::FromYmdHms(int, int, int, int, int, int) { return {}; }
Ymd DateTime::ToYmd() const { return {}; }
Hms DateTime::ToHms() const { return {}; }
DateTime DateTime::DayPart() const { return {}; }
bool DateTime::IsWholeDay() const { return true; }
DateTime DateTime::AddDays(int) const { return {}; }
int DateTime::DaysUntil(DateTime) const { return 0; }
// ISO weekdays run from 1 to 7, so 1 stays in range where 0 would not.
int DateTime::IsoWeekday() const { return 1; }
std::string DateTime::ToIsoDate() const { return {}; }
std::string DateTime::ToIsoDateTime() const { return {}; }
std::optional<DateTime> DateTime::ParseIsoDate(std::string_view) { return {}; }
std::optional<DateTime> DateTime::ParseIsoDateTime(std::string_view) { return {}; }
// No clock is read: Now and Today return the same default value on each call.
DateTime DateTime::Now() { return {}; }
DateTime DateTime::Today() { return {}; }
// Passes the stored day number through; SortOrder multiplies it by 86400000 to get milliseconds.
double DateTime::Linear() const { return value; }
// The local static is built on the first call, under the language's thread-safe initialisation,
// and the same object is returned from then on.
const SystemClock& SystemClock::Instance() { static SystemClock c; return c; }

Decimal Decimal::FromMantissa(Mantissa, int) { return {}; }
// An empty optional, not one holding zero, so a caller that checks has_value takes its refusal
// path.
std::optional<Decimal> Decimal::Parse(std::string_view) { return {}; }
std::optional<Decimal> Decimal::FromDouble(double, int) { return {}; }
std::string Decimal::ToString() const { return {}; }
std::string Decimal::ToFixed(int) const { return {}; }
double Decimal::ToDouble() const { return 0; }
std::optional<std::int64_t> Decimal::ToInt64() const { return {}; }
Decimal Decimal::Round(int) const { return {}; }
Decimal Decimal::Abs() const { return {}; }
Decimal Decimal::Normalized() const { return {}; }
// Gives the empty result that also stands for a zero divisor. Calling value() on it throws
// std::bad_optional_access.
std::optional<Decimal> Decimal::Divide(const Decimal&, const Decimal&, int) { return {}; }
// The operators ignore both operands and return a default Decimal, so they never throw on
// overflow.
Decimal operator+(const Decimal&, const Decimal&) { return {}; }
Decimal operator-(const Decimal&, const Decimal&) { return {}; }
Decimal operator*(const Decimal&, const Decimal&) { return {}; }
Decimal Decimal::operator-() const { return {}; }
// Zero means equal, so any two decimals tie.
int Decimal::Compare(const Decimal&, const Decimal&) { return 0; }

// An empty string rather than a null pointer, so the result can be streamed or put into a
// std::string.
const char* KindName(VariantKind) { return ""; }
Variant::Variant(VariantArray) {}
Variant Variant::Array(std::initializer_list<Variant>) { return {}; }
bool Variant::IsNumeric() const { return false; }
std::string Variant::AsText() const { return {}; }
std::optional<std::int64_t> Variant::ToInt() const { return {}; }
std::optional<double> Variant::ToDouble() const { return {}; }
std::optional<Decimal> Variant::ToDecimal() const { return {}; }
std::optional<DateTime> Variant::ToDate() const { return {}; }
std::optional<bool> Variant::ToBool() const { return {}; }
// A reference is returned, so it needs an object that outlives the call; a function-local static
// serves all Variants.
const VariantArray& Variant::Elements() const { static VariantArray e; return e; }
const Variant& Variant::operator[](std::size_t) const { static Variant n; return n; }
// This vector is shared by all Variants and is separate from the one in Elements. What a caller
// adds here stays for the next caller but does not appear through Elements.
VariantArray& Variant::MutableElements() { static VariantArray e; return e; }
// Equality is false even for a value against itself, while Compare below reports a tie for any
// pair.
bool operator==(const Variant&, const Variant&) { return false; }
int Compare(const Variant&, const Variant&, CompareOptions) { return 0; }
bool Equals(const Variant&, const Variant&, CompareOptions) { return false; }
// Returns a copy of the input with its case unchanged, so the text itself is not lost.
std::string ToUpperAscii(std::string_view t) { return std::string(t); }
bool EqualsIgnoreCase(std::string_view, std::string_view) { return false; }
int CompareIgnoreCase(std::string_view, std::string_view) { return 0; }

const char* FieldTypeName(FieldType) { return ""; }
std::optional<Variant> ConvertForField(const Variant&, const FieldDef&) { return {}; }
// Completes the nested type the class declares, ahead of the constructor.
struct RecordSet::Table {};
RecordSet::RecordSet() {}
// The mutators that return a Status refuse with the same text and store nothing, which agrees with
// the zero field and row counts.
Status RecordSet::AddField(FieldDef) { return Status::Error("not yet"); }
int RecordSet::FieldCount() const { return 0; }
// With -1 for every name, ParseSortText stops at its first field name with "there is no field".
int RecordSet::FieldIndex(std::string_view) const { return -1; }
const std::vector<FieldDef>& RecordSet::Fields() const { static std::vector<FieldDef> f; return f; }
const FieldDef& RecordSet::Field(int) const { static FieldDef f; return f; }
int RecordSet::RowCount() const { return 0; }
// The new row's index is the result, and -1 is no valid index; the overload taking values reports
// through Status instead.
int RecordSet::AddRow() { return -1; }
Status RecordSet::AddRow(std::vector<Variant>) { return Status::Error("not yet"); }
const Variant& RecordSet::Value(int, int) const { static Variant n; return n; }
const Variant& RecordSet::Value(int, std::string_view) const { static Variant n; return n; }
Status RecordSet::SetValue(int, int, Variant) { return Status::Error("not yet"); }
Status RecordSet::SetValue(int, std::string_view, Variant) { return Status::Error("not yet"); }
std::span<const Variant> RecordSet::Row(int) const { return {}; }
std::uint32_t RecordSet::RowId(int) const { return 0; }
int RecordSet::FindRowId(std::uint32_t) const { return -1; }
Status RecordSet::DeleteRow(int) { return Status::Error("not yet"); }
Status RecordSet::DeleteRows(std::span<const int>) { return Status::Error("not yet"); }
// The predicate is not called and the count pointer is not written, so a caller's counter keeps
// the value it had before.
Status RecordSet::DeleteRowsIf(const std::function<bool(int)>&, int*) { return Status::Error("not yet"); }
Status RecordSet::KeepRows(std::span<const int>) { return Status::Error("not yet"); }
Status RecordSet::Clear() { return Status::Error("not yet"); }
RecordSet RecordSet::Clone(bool) const { return {}; }
Status RecordSet::Sort(std::string_view) { return Status::Error("not yet"); }
FilterRows RecordSet::Filter(std::string_view) const { return {}; }
Status RecordSet::ApplyFilter(std::string_view, int*) { return Status::Error("not yet"); }

FilterResult ParseFilter(std::string_view) { return {}; }
// Impl has to be complete before the defaulted members below, since destroying or moving an owning
// pointer to it may need the full type.
struct BoundFilter::Impl {};
BoundFilter::BoundFilter() = default;
BoundFilter::~BoundFilter() = default;
BoundFilter::BoundFilter(BoundFilter&&) noexcept = default;
BoundFilter& BoundFilter::operator=(BoundFilter&&) noexcept = default;
// Neither out-pointer is written. A Status the caller default-constructed therefore still reads
// ok, and it is Matches that turns each row away.
BoundFilter BoundFilter::Bind(const std::shared_ptr<const FilterNode>&, const RecordSet&, Status*, std::size_t*) { return {}; }
bool BoundFilter::Matches(const RecordSet&, int) const { return false; }
bool LikeMatch(std::string_view, std::string_view) { return false; }

void AppendEscaped(std::string&, std::string_view) {}
std::string EscapeXml(std::string_view) { return {}; }
bool IsXmlName(std::string_view) { return false; }

// The default result has ok = false with an empty error and offset 0, so the document counts as
// refused but without a text.
RowsetResult ParseRowset(std::string_view) { return {}; }
std::string WriteRowset(const RecordSet&) { return {}; }
// Both arguments are taken by value and moved into the members. The sink is stored without being
// called.
RowsetWriter::RowsetWriter(Sink sink, std::vector<FieldDef> fields) : sink_(std::move(sink)), fields_(std::move(fields)) {}
RowsetWriter::RowsetWriter(std::string&, std::vector<FieldDef> fields) : fields_(std::move(fields)) {}
RowsetWriter::~RowsetWriter() {}
// A refused row leaves rows_ alone, so RowsWritten stays at 0.
Status RowsetWriter::WriteRow(std::span<const Variant>) { return Status::Error("not yet"); }
Status RowsetWriter::WriteRows(const RecordSet&) { return Status::Error("not yet"); }
void RowsetWriter::Finish() {}
void RowsetWriter::Put(std::string_view) {}
void RowsetWriter::Flush() {}
std::string RowsetTypeName(const FieldDef&) { return {}; }

ParamDoc::ParamDoc(std::string rootName) : rootName_(std::move(rootName)) {}
bool ParamDoc::Has(std::string_view) const { return false; }
bool ParamDoc::HasCI(std::string_view) const { return false; }
// Hands back the second argument as the fallback, as for an absent name, which agrees with Has and
// Find. The copy into a std::string frees the result from the lifetime of the view.
std::string ParamDoc::Get(std::string_view, std::string_view f) const { return std::string(f); }
std::string ParamDoc::GetCI(std::string_view, std::string_view f) const { return std::string(f); }
std::optional<std::string> ParamDoc::Find(std::string_view) const { return {}; }
std::optional<std::string> ParamDoc::FindCI(std::string_view) const { return {}; }
std::optional<std::int64_t> ParamDoc::GetInt(std::string_view) const { return {}; }
std::optional<Decimal> ParamDoc::GetDecimal(std::string_view) const { return {}; }
std::optional<DateTime> ParamDoc::GetDate(std::string_view) const { return {}; }
// The Set overloads keep nothing, so a Get after a Set still returns its fallback.
void ParamDoc::Set(std::string_view, std::string_view) {}
void ParamDoc::Set(std::string_view, std::int64_t) {}
void ParamDoc::Set(std::string_view, const Decimal&) {}
void ParamDoc::Set(std::string_view, DateTime) {}
void ParamDoc::Set(std::string_view, const Variant&) {}
void ParamDoc::Remove(std::string_view) {}
std::string ParamDoc::ToXml() const { return {}; }
ParamDocResult ParseParamDoc(std::string_view) { return {}; }
XmlTextResult SetRootAttribute(std::string_view, std::string_view, std::string_view) { return {}; }
// Empty means the attribute is absent, which a caller can tell from an attribute whose text is
// empty.
std::optional<std::string> GetRootAttribute(std::string_view, std::string_view) { return {}; }
}  // namespace kx::data
