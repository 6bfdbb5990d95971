/*
 * Reads a command's words left to right: m_next is a cursor into m_words, and each reader (Word,
 * Integer, Switch, Command and the rest) consumes one word or throws UsageError. The error carries
 * the context that Enter has built so far. Flag and Option search only the unread words and erase
 * what they match, so a command must take its flags and options before reading the positional
 * words around them. It then calls End, which rejects whatever is left.
 */
#include "cli/Arguments.h"

#include <cerrno>
#include <cstdlib>

namespace SimCli {

// Base 0 makes strtoll accept decimal, 0x hex and, with a leading 0, octal, so "010" gives 8.
// Empty text fails, and so does text with trailing characters, because end must land on the
// terminator. A value outside int32 also fails: "4294967296" fits long long but is above
// INT32_MAX, so the result is nullopt.
std::optional<int32_t> ToInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // strtoll sets errno only on failure, such as ERANGE, so errno must be cleared first or an
    // older value would reject good input.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 0);  // decimal, or 0x hex
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

CArguments::CArguments(std::vector<std::string> words) : m_words(std::move(words)) {}

// UsageError carries m_strContext, the command words entered so far (e.g. "set hang"), so each
// parse error names where it happened.
void CArguments::Fail(const std::string& message) const { throw UsageError{m_strContext, message}; }

// Joins the entered words with single spaces: "set" followed by "hang" gives "set hang".
void CArguments::Enter(const std::string& word) { m_strContext += m_strContext.empty() ? word : " " + word; }

// The match is exact and case-sensitive. The error lists the choices joined with "|". On success
// the word joins the context, so later errors name the subcommand too.
std::string CArguments::Command(const char* what, std::initializer_list<const char*> names) {
    std::string word = Word(what);
    bool known = false;
    std::string list;
    for (const char* name : names) {
        known = known || word == name;
        list += list.empty() ? name : std::string("|") + name;
    }
    if (!known) Fail(std::string("expected ") + what + " (" + list + "), got " + Quote(word));
    Enter(word);
    return word;
}

// Consumes the next word; if none is left, it fails with "expected " followed by what.
std::string CArguments::Word(const char* what) {
    if (m_next >= m_words.size()) Fail(std::string("expected ") + what);
    return m_words[m_next++];
}

std::optional<std::string> CArguments::OptionalWord() {
    if (m_next >= m_words.size()) return std::nullopt;
    return m_words[m_next++];
}

int32_t CArguments::Integer(const char* what) {
    std::string word = Word(what);
    std::optional<int32_t> value = ToInteger(word);
    if (!value) Fail("expected an integer, got " + Quote(word));
    return *value;
}

// Both bounds are inclusive: with low 1 and high 86400, both 1 and 86400 pass.
int32_t CArguments::IntegerIn(const char* what, int32_t low, int32_t high) {
    int32_t value = Integer(what);
    if (value < low || value > high)
        Fail(std::string(what) + " must be " + std::to_string(low) + " to " + std::to_string(high) + ", got " +
             std::to_string(value));
    return value;
}

// Only these four exact words are accepted, so "ON" and "true" fail.
bool CArguments::Switch(const char* what) {
    std::string word = Word(what);
    if (word == "1" || word == "on") return true;
    if (word == "0" || word == "off") return false;
    Fail("expected 0, 1, on or off, got " + Quote(word));
}

// The search starts at the cursor, so a word already read as a positional is never taken as a
// flag. Only the first match is erased; a second copy stays behind and End rejects it.
bool CArguments::Flag(const char* name) {
    for (size_t i = m_next; i < m_words.size(); ++i) {
        if (m_words[i] == name) {
            m_words.erase(m_words.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// The name and the word after it are erased together. A name that is the last word fails. Only the
// first occurrence is taken.
std::optional<std::string> CArguments::Option(const char* name) {
    for (size_t i = m_next; i < m_words.size(); ++i) {
        if (m_words[i] != name) continue;
        if (i + 1 >= m_words.size()) Fail(std::string(name) + ": expected a value");
        std::string value = m_words[i + 1];
        m_words.erase(m_words.begin() + static_cast<std::ptrdiff_t>(i),
                      m_words.begin() + static_cast<std::ptrdiff_t>(i + 2));
        return value;
    }
    return std::nullopt;
}

std::optional<int32_t> CArguments::IntegerOption(const char* name, int32_t low, int32_t high) {
    std::optional<std::string> word = Option(name);
    if (!word) return std::nullopt;
    std::optional<int32_t> value = ToInteger(*word);
    if (!value) Fail(std::string(name) + ": expected an integer, got " + Quote(*word));
    if (*value < low || *value > high)
        Fail(std::string(name) + " must be " + std::to_string(low) + " to " + std::to_string(high) + ", got " +
             std::to_string(*value));
    return value;
}

// A leftover word that starts with "--" is reported as an unknown option, e.g. "--verbose"; any
// other leftover is reported as an unexpected argument.
void CArguments::End() {
    if (m_next < m_words.size()) {
        const std::string& word = m_words[m_next];
        Fail(word.rfind("--", 0) == 0 ? "unknown option " + Quote(word) : "unexpected argument " + Quote(word));
    }
}

}  // namespace SimCli
