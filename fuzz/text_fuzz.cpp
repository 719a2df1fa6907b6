// Fuzz target for what a board's bytes go through: the text of a read batch,
// the search for the reply words, and the reading of a number. The search
// is checked against a plain reference: a match lies on a character
// boundary, matches the word, and nothing earlier does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text.h"

namespace {

bool is_boundary(const std::string& text, size_t pos) {
    size_t i = 0;
    while (i < pos) i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    return i == pos;
}

bool same(char a, char b, bool ignore_case) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    return ignore_case ? fold(a) == fold(b) : a == b;
}

bool matches_at(const std::string& text, size_t pos, const std::string& word, bool ignore_case) {
    if (pos + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (!same(text[pos + i], word[i], ignore_case)) return false;
    return true;
}

void check_search(const std::string& text, const std::string& word, bool ignore_case) {
    const int found = platform::find_text(text, word, 1, ignore_case);
    for (size_t pos = 0; pos < text.size(); ++pos) {
        const bool hit = is_boundary(text, pos) && matches_at(text, pos, word, ignore_case);
        if (hit) {
            if (found != static_cast<int>(pos + 1)) std::abort();
            return;
        }
    }
    if (found != -1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string batch(reinterpret_cast<const char*>(data), size);
    const std::string text = platform::to_text(batch);
    if (text.find('\0') != std::string::npos || text.size() > batch.size()) std::abort();
    check_search(text, "OK", false);
    check_search(text, "FAIL", false);
    check_search(text, "ERROR", false);
    check_search(text, "GetTime", true);
    const double number = platform::to_number(text);
    const int64_t whole = platform::truncate_to_int64(number);
    (void)platform::to_hex_text(whole & 0xF);
    (void)platform::to_utf8(text);
    return 0;
}
