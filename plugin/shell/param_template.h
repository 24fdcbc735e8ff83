#pragma once
// Parameter documents formed from a fixed text such as
//   <Param l_bh="%d" d_date="%s"/>
// whose placeholders are filled in order: "%d" with an integer, "%s" with a text. Every value
// is XML-escaped before it is placed, so an attribute carries its value exactly whatever the
// user typed. The placeholders are checked against the arguments when the program is compiled:
// a template with a stray '%', too few or too many values, or a text given for "%d" does not
// build.
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "data/xmlescape.h"

namespace kx::plugin {

namespace detail {

template <class T>
inline constexpr bool kIntegerArg =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

template <class T>
consteval char PlaceholderFor() {
  using U = std::remove_cvref_t<T>;
  if constexpr (kIntegerArg<U>) {
    return 'd';
  } else {
    static_assert(std::is_convertible_v<const T&, std::string_view>,
                  "a template value is an integer or a text");
    return 's';
  }
}

// Not constexpr: reaching it while a template is checked stops the compilation.
void TemplateDoesNotMatchItsValues();

}  // namespace detail

template <class... Args>
class ParamTemplate {
 public:
  template <class S>
  requires std::convertible_to<const S&, std::string_view>
  consteval ParamTemplate(const S& text) : text_(text) {
    constexpr char kinds[] = {detail::PlaceholderFor<Args>()..., '\0'};
    std::size_t used = 0;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] != '%') continue;
      const char kind = i + 1 < text_.size() ? text_[i + 1] : '\0';
      if (used >= sizeof...(Args) || kinds[used] != kind) {
        detail::TemplateDoesNotMatchItsValues();
      }
      ++used;
      ++i;
    }
    if (used != sizeof...(Args)) detail::TemplateDoesNotMatchItsValues();
  }

  std::string_view Text() const { return text_; }

 private:
  std::string_view text_;
};

namespace detail {

template <class T>
void AppendValue(std::string& out, const T& value) {
  if constexpr (kIntegerArg<std::remove_cvref_t<T>>) {
    out += std::to_string(value);
  } else {
    kx::data::AppendEscaped(out, std::string_view(value));
  }
}

}  // namespace detail

template <class... Args>
std::string FillTemplate(ParamTemplate<std::type_identity_t<Args>...> tmpl, const Args&... args) {
  const std::string_view text = tmpl.Text();
  std::string out;
  out.reserve(text.size() + 16 * sizeof...(Args));
  std::size_t pos = 0;
  [[maybe_unused]] auto place = [&](const auto& value) {
    const std::size_t mark = text.find('%', pos);
    out.append(text, pos, mark - pos);
    detail::AppendValue(out, value);
    pos = mark + 2;
  };
  (place(args), ...);
  out.append(text, pos);
  return out;
}

}  // namespace kx::plugin
