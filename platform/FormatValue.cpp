#include "platform/FormatValue.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>
#include <string_view>

namespace {

char ReadEnvironmentSeparator()
{
    // The process locale stays "C" for parsing and formatting; only the environment is consulted.
    char separator = '.';
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (loc != static_cast<locale_t>(nullptr)) {
        const char* radix = nl_langinfo_l(RADIXCHAR, loc);
        if (radix != nullptr && radix[0] == ',')
            separator = ',';
        freelocale(loc);
    }
    return separator;
}

std::atomic<char>& Separator()
{
    static std::atomic<char> separator{ReadEnvironmentSeparator()};
    return separator;
}

// Decimal digits of a magnitude: digits[0] is the digit of 10^point-1, so the value is
// 0.digits * 10^point.
struct Digits
{
    std::string digits;
    int point = 0;
};

Digits ExactDigits(float magnitude)
{
    // A float is a dyadic rational with at most 149 binary places, so 150 decimal places are exact.
    char buffer[256];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(magnitude),
                                      std::chars_format::fixed, 150);
    const std::string_view text(buffer, result.ptr - buffer);
    const size_t dot = text.find('.');
    Digits d;
    d.digits.assign(text.substr(0, dot));
    d.digits.append(text.substr(dot + 1));
    d.point = static_cast<int>(dot);
    const size_t first = d.digits.find_first_not_of('0');
    if (first == std::string::npos)
        return Digits{};
    d.digits.erase(0, first);
    d.point -= static_cast<int>(first);
    return d;
}

// Keeps the digits down to 10^-places and rounds half away from zero; the digit string is exact,
// so a following digit of 5 or more means at least half a unit.
void RoundAt(Digits& d, int places)
{
    const int keep = d.point + places;
    if (keep < 0) {
        d = Digits{};
        return;
    }
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9')
            d.digits[i--] = '0';
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    const size_t last = d.digits.find_last_not_of('0');
    d.digits.resize(last == std::string::npos ? 0 : last + 1);
    if (d.digits.empty())
        d = Digits{};
}

char DigitAt(const Digits& d, int i)
{
    return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
}

std::string Scientific(const Digits& d, int significantDigits, char separator)
{
    std::string out(1, DigitAt(d, 0));
    out += separator;
    for (int i = 1; i < significantDigits; ++i)
        out += DigitAt(d, i);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%+04d", d.point - 1);
    return out + exponent;
}

std::string Fixed(const Digits& d, int decimals, char separator)
{
    std::string out;
    if (d.point <= 0) {
        out = "0";
    } else {
        for (int i = 0; i < d.point; ++i)
            out += DigitAt(d, i);
    }
    if (decimals > 0) {
        out += separator;
        for (int i = 0; i < decimals; ++i)
            out += DigitAt(d, d.point + i);
    }
    return out;
}

} // namespace

char DecimalSeparator() { return Separator().load(std::memory_order_relaxed); }

void SetDecimalSeparator(char separator) { Separator().store(separator, std::memory_order_relaxed); }

std::string FormatValue(float value, int decimals, int significantDigits)
{
    if (std::isnan(value))
        return "-";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    decimals = std::max(decimals, 0);
    significantDigits = std::max(significantDigits, 1);
    const char separator = DecimalSeparator();
    Digits d = ExactDigits(std::fabs(value));
    if (!d.digits.empty())
        RoundAt(d, std::min(decimals, significantDigits - d.point));
    // A result that rounds to zero carries no sign.
    const std::string sign = value < 0 && !d.digits.empty() ? "-" : "";
    if (d.point > significantDigits)
        return sign + Scientific(d, significantDigits, separator);
    return sign + Fixed(d, decimals, separator);
}
