// One code point in the nearest form another character set has, by glibc's
// iconv: its transliteration tables are those of the locale it runs in.
#pragma once

#include <iconv.h>
#include <locale.h>

#include <string>

namespace lura {

class Transliteration {
  public:
    // To the character set `target` ("CP437", "ASCII") with the tables of the
    // locale; a locale or a conversion that glibc lacks gives no forms.
    Transliteration(const char* locale_name, const char* target);
    ~Transliteration();
    Transliteration(const Transliteration&) = delete;
    Transliteration& operator=(const Transliteration&) = delete;

    // The form of the character, empty where there is none (glibc puts a
    // question mark there).
    std::string form(char32_t code_point);

  private:
    static inline const iconv_t no_conversion = reinterpret_cast<iconv_t>(-1);
    locale_t locale_ = nullptr;
    iconv_t conversion_ = no_conversion;
};

}  // namespace lura
