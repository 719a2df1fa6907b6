#include "platform/text.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <cmath>
#include <cstring>

namespace platform {

Text ansi(const char* utf8) {
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder.encode(QString::fromUtf8(utf8));
    return Text(bytes.constData(), static_cast<size_t>(bytes.size()));
}

Text ansi(const std::string& utf8) { return ansi(utf8.c_str()); }

std::string to_utf8(const Text& gbk) {
    QStringDecoder decoder("GBK");
    QString text = decoder.decode(QByteArrayView(gbk.data(), static_cast<qsizetype>(gbk.size())));
    return text.toStdString();
}

namespace {

// The bytes of GB18030's four-byte forms: lead 0x81-0xFE, then a digit.
bool is_wide_lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool is_digit_byte(unsigned char c) { return c >= 0x30 && c <= 0x39; }

bool four_byte_form_at(const Text& text, size_t pos) {
    if (pos + 3 >= text.size()) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data() + pos);
    return is_wide_lead(b[0]) && is_digit_byte(b[1]) && is_wide_lead(b[2]) && is_digit_byte(b[3]);
}

QString decode_as(const char* encoding, const Text& text, size_t from, size_t to) {
    QStringDecoder decoder(encoding);
    return decoder.decode(QByteArrayView(text.data() + from, static_cast<qsizetype>(to - from)));
}

}  // namespace

Text name_text(const std::string& utf8) {
    const QString name = QString::fromStdString(utf8);
    Text out;
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype n = name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate() ? 2 : 1;
        const QString ch = name.mid(i, n);
        i += n;
        // GBK when it gives the character back; otherwise GB18030's form.
        // (The few characters whose GB18030 form is a two-byte code that
        // GBK reads differently stay as lossy as GBK makes them.)
        QStringEncoder gbk("GBK");
        QByteArray bytes = gbk.encode(ch);
        if (gbk.hasError() || QString(QStringDecoder("GBK").decode(bytes)) != ch) {
            QStringEncoder wide("GB18030");
            const QByteArray four = wide.encode(ch);
            if (!wide.hasError()) bytes = four;
        }
        out.append(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    return out;
}

std::string name_utf8(const Text& name) {
    QString out;
    size_t run = 0;  // start of the pending GBK run
    size_t pos = 0;
    while (pos < name.size()) {
        if (four_byte_form_at(name, pos)) {
            out += decode_as("GBK", name, run, pos);
            out += decode_as("GB18030", name, pos, pos + 4);
            pos += 4;
            run = pos;
        } else {
            // A GBK character: one byte below 0x80, else a lead and a trail byte.
            pos += static_cast<unsigned char>(name[pos]) < 0x80 ? 1 : 2;
        }
    }
    out += decode_as("GBK", name, run, std::min(pos, name.size()));
    return out.toStdString();
}

Text to_text(const Bytes& bytes) {
    size_t zero = bytes.find('\0');
    return zero == Bytes::npos ? bytes : bytes.substr(0, zero);
}

Text to_text(int64_t value) { return std::to_string(value); }

Text to_hex_text(int64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    uint64_t v = static_cast<uint64_t>(value);
    if (v == 0) return "0";
    Text out;
    while (v != 0) {
        out.insert(out.begin(), digits[v & 0xF]);
        v >>= 4;
    }
    return out;
}

namespace {

bool is_lead_byte(unsigned char c) { return c >= 0x80; }

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool matches_at(const Text& text, size_t pos, const Text& word, bool ignore_case) {
    if (pos + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char a = text[pos + i], b = word[i];
        if (ignore_case ? fold(a) != fold(b) : a != b) return false;
    }
    return true;
}

// Replaces full-width ASCII forms (GBK A3A1..A3FE) and the ideographic
// space (A1A1) by their ASCII counterparts; other characters stay whole.
std::string fold_full_width(const Text& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (is_lead_byte(c) && i + 1 < text.size()) {
            auto d = static_cast<unsigned char>(text[i + 1]);
            if (c == 0xA3 && d >= 0xA1 && d <= 0xFE) {
                out.push_back(static_cast<char>(d - 0x80));
            } else if (c == 0xA1 && d == 0xA1) {
                out.push_back(' ');
            } else {
                out.push_back(text[i]);
                out.push_back(text[i + 1]);
            }
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int find_text(const Text& text, const Text& word, int start, bool ignore_case) {
    if (word.empty()) return -1;
    size_t first = start > 1 ? static_cast<size_t>(start - 1) : 0;
    // Step by characters from the first byte so that an occurrence is never
    // sought from the second byte of a two-byte character.
    for (size_t pos = 0; pos < text.size();) {
        if (pos >= first && matches_at(text, pos, word, ignore_case)) return static_cast<int>(pos + 1);
        pos += is_lead_byte(static_cast<unsigned char>(text[pos])) ? 2 : 1;
    }
    return -1;
}

double to_number(const Text& text) {
    const std::string s = fold_full_width(text);
    size_t i = 0;
    while (i < s.size() && is_space(s[i])) ++i;
    const size_t begin = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t mantissa = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i;
    }
    // A mantissa needs at least one digit ("." or "-" alone is no number).
    bool has_digit = false;
    for (size_t k = mantissa; k < i; ++k) has_digit |= is_digit(s[k]);
    if (!has_digit) return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        if (e < s.size() && is_digit(s[e])) {
            while (e < s.size() && is_digit(s[e])) ++e;
            i = e;
        }
    }
    // The validated prefix holds only sign, digits, point and exponent, so
    // strtod reads exactly it; the "C" locale keeps '.' the decimal point.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string number = s.substr(begin, i - begin);
    return strtod_l(number.c_str(), nullptr, c_locale);
}

int64_t truncate_to_int64(double value) {
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!(value > -limit - 1.0 && value < limit)) return INT64_MIN;
    double t = std::trunc(value);
    if (t < -limit || t >= limit) return INT64_MIN;
    return static_cast<int64_t>(t);
}

}  // namespace platform
