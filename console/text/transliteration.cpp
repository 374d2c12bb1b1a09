/*
 * Opens and runs a glibc iconv conversion under a chosen locale, switching the calling thread to
 * that locale for each step and back again afterwards.
 */
#include "console/text/transliteration.h"

namespace lura {

Transliteration::Transliteration(const char* locale_name, const char* target) {
    locale_ = newlocale(LC_CTYPE_MASK, locale_name, nullptr);
    if (locale_ == nullptr) return;
    locale_t before = uselocale(locale_);
    conversion_ = iconv_open((std::string(target) + "//TRANSLIT").c_str(), "WCHAR_T");
    uselocale(before);
}

Transliteration::~Transliteration() {
    if (conversion_ != no_conversion) iconv_close(conversion_);
    if (locale_ != nullptr) freelocale(locale_);
}

std::string Transliteration::form(char32_t code_point) {
    if (conversion_ == no_conversion) return {};
    locale_t before = uselocale(locale_);
    wchar_t character = static_cast<wchar_t>(code_point);
    char* in = reinterpret_cast<char*>(&character);
    size_t in_left = sizeof character;
    char bytes[16];
    char* out = bytes;
    size_t out_left = sizeof bytes;
    std::string result;
    // Puts the conversion back in its initial state, so nothing left from an earlier character
    // affects this one.
    iconv(conversion_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(conversion_, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1)) {
        result.assign(bytes, out);
    }
    uselocale(before);
    // A question mark as input also comes back empty, since it cannot be told from glibc's
    // substitute.
    return result == "?" ? std::string() : result;
}

}  // namespace lura
