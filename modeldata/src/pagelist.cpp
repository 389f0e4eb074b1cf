// Page lists of the custom page options: "1-3,5" and its canonical form.
#include <string>
#include <utility>

#include "zr/model/services.h"

namespace {
constexpr int kLastPage = 999;

void L_Set(BYTE* bits, int from, int to) {
    if (from > to) std::swap(from, to);
    for (int p = from < 1 ? 1 : from; p <= to && p <= kLastPage; ++p) bits[p / 8] |= BYTE(1u << (p % 8));
}
bool L_Has(const BYTE* bits, int p) { return bits[p / 8] & (1u << (p % 8)); }
}  // namespace

INT GetCustomPageBmp(LPCWSTR text, BYTE* bits128) {
    for (int i = 0; i < 128; ++i) bits128[i] = 0;
    int first = -1;       // start of a range after its dash, or -1
    int number = -1;      // number being read
    bool dash = false;    // a dash follows the first number of the item
    auto endItem = [&]() {
        if (dash) {
            L_Set(bits128, first < 0 ? 0 : first, number < 0 ? kLastPage : number);
        } else if (number >= 0) {
            L_Set(bits128, number, number);
        }
        first = number = -1;
        dash = false;
    };
    for (;; ++text) {
        WCHAR c = *text;
        if (c == u' ') continue;
        if (c >= u'0' && c <= u'9') {
            number = (number < 0 ? 0 : number) * 10 + (c - u'0');
            if (number > kLastPage) return -2;
        } else if (c == u'-') {
            if (dash) return -1;  // a dash after a completed range, or a second dash
            dash = true;
            first = number;
            number = -1;
        } else if (c == u',' || c == 0) {
            endItem();
            if (c == 0) return 0;
        } else {
            return -1;
        }
    }
}

INT GetCustomPageString(LPWSTR text, INT size) {
    BYTE bits[128];
    INT r = GetCustomPageBmp(text, bits);
    if (r != 0) return r;
    std::u16string out;
    for (int p = 1; p <= kLastPage; ++p) {
        if (!L_Has(bits, p)) continue;
        int q = p;
        while (q + 1 <= kLastPage && L_Has(bits, q + 1)) ++q;
        if (!out.empty()) out += u',';
        std::string n = std::to_string(p);
        out.append(n.begin(), n.end());
        if (q > p) {
            n = std::to_string(q);
            out += u'-';
            out.append(n.begin(), n.end());
        }
        p = q;
    }
    if (size <= 0) return 0;
    int n = 0;
    for (; n + 1 < size && n < int(out.size()); ++n) text[n] = out[size_t(n)];
    text[n] = 0;
    return 0;
}
