/*
 * Turns description text into a tree of objects in one pass, without building a token list first.
 * Lexer cuts the text into tokens and counts lines; Parser holds exactly one token of lookahead
 * and descends recursively through objects, values and sets. Syntax errors from both end in
 * Lexer::Fail, which throws with the description's name and a line number, so no partial tree is
 * returned.
 */
#include "DescriptionReader.h"

#include "Exception.h"

#include <cctype>
#include <charconv>

namespace vcl {

AnsiString DescriptionError(const AnsiString& descriptionName, int line, const AnsiString& what)
{
    return descriptionName + "(" + std::to_string(line) + "): " + what;
}

namespace {

struct Token {
    enum class Kind { End, Identifier, Integer, String, Symbol };
    Kind kind = Kind::End;
    AnsiString text; // identifier, string bytes or the symbol
    std::int64_t integer = 0;
    int line = 1;
};

// Writes one code point as one to four UTF-8 bytes; 0x3042, for instance, takes the three-byte
// branch and becomes E3 81 82. The last branch relies on the caller having rejected values above
// 0x10FFFF.
void AppendUtf8(AnsiString& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsIdentStart(char c)
{
    // The cast matters: std::isalpha is undefined for negative values, which bytes from 0x80 up
    // would be where char is signed.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentPart(char c)
{
    // The dot counts as part of a name, so a dotted path such as Font.Name arrives as a single
    // token.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

class Lexer {
public:
    Lexer(std::string_view text, const AnsiString& name) : m_text(text), m_name(name) {}

    [[noreturn]] void Fail(int line, const AnsiString& what) const
    {
        throw EDescriptionError(DescriptionError(m_name, line, what));
    }

    Token Next()
    {
        SkipSpace();
        Token t;
        // Taken after the blanks are skipped, so the token carries the line it starts on.
        t.line = m_line;
        // At the end of the text the token keeps its default kind, End, and further calls give End
        // again.
        if (m_pos >= m_text.size())
            return t;
        const char c = m_text[m_pos];
        if (IsIdentStart(c)) {
            t.kind = Token::Kind::Identifier;
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && IsIdentPart(m_text[m_pos]))
                ++m_pos;
            t.text = AnsiString(m_text.substr(start, m_pos - start));
            return t;
        }
        // A minus starts a number only when a digit follows directly; otherwise it is reported as
        // an unexpected character.
        if (IsDigit(c) || (c == '-' && m_pos + 1 < m_text.size() && IsDigit(m_text[m_pos + 1]))) {
            t.kind = Token::Kind::Integer;
            const std::size_t start = m_pos;
            ++m_pos;
            while (m_pos < m_text.size() && IsDigit(m_text[m_pos]))
                ++m_pos;
            const char* first = m_text.data() + start;
            const char* last = m_text.data() + m_pos;
            // The slice holds just an optional minus and digits, so the failure left to catch here
            // is a value outside 64 bits.
            const auto [end, ec] = std::from_chars(first, last, t.integer);
            if (ec != std::errc() || end != last)
                Fail(m_line, "number out of range: " + AnsiString(first, last));
            // Text such as 12abc or 1.5 is rejected as a whole instead of being split into a
            // number and a second token.
            if (m_pos < m_text.size() && IsIdentPart(m_text[m_pos]))
                Fail(m_line, "malformed number");
            return t;
        }
        if (c == '\'' || c == '#') {
            t.kind = Token::Kind::String;
            ReadString(t.text);
            return t;
        }
        if (c == ':' || c == '=' || c == '[' || c == ']' || c == ',') {
            t.kind = Token::Kind::Symbol;
            t.text = AnsiString(1, c);
            ++m_pos;
            return t;
        }
        Fail(m_line, "unexpected character '" + AnsiString(1, c) + "'");
    }

private:
    void SkipSpace()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '\n')
                ++m_line;
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
            // Reached for newlines too, after they have been counted.
            ++m_pos;
        }
    }

    // 'quoted' parts ('' is a quote) and #nnn character codes, written next to each other.
    void ReadString(AnsiString& out)
    {
        // Each round takes one part, quoted or coded, and appends it to the same result:
        // 'It''s'#33 gives It's followed by an exclamation mark. The first character that starts
        // neither kind of part ends the string and is left for the next token, so a blank between
        // two parts makes them separate tokens.
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '\'') {
                ++m_pos;
                for (;;) {
                    // Strings can't span lines, which is also why m_line needs no counting inside
                    // the quotes.
                    if (m_pos >= m_text.size() || m_text[m_pos] == '\n')
                        Fail(m_line, "unterminated string");
                    if (m_text[m_pos] == '\'') {
                        // The next character must be looked at before the string is closed,
                        // because two quotes in a row stand for one literal quote.
                        if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\'') {
                            out += '\'';
                            m_pos += 2;
                            continue;
                        }
                        ++m_pos;
                        break;
                    }
                    out += m_text[m_pos++];
                }
            } else if (c == '#') {
                ++m_pos;
                const std::size_t start = m_pos;
                while (m_pos < m_text.size() && IsDigit(m_text[m_pos]))
                    ++m_pos;
                std::uint32_t code = 0;
                const auto [end, ec] = std::from_chars(m_text.data() + start, m_text.data() + m_pos, code);
                // Catches a # without digits, a number too large for 32 bits and a value beyond
                // the Unicode range, which AppendUtf8 doesn't check.
                if (m_pos == start || ec != std::errc() || code > 0x10FFFF)
                    Fail(m_line, "malformed character code");
                AppendUtf8(out, code);
            } else {
                return;
            }
        }
    }

    // The text and the name are borrowed, not copied, so both must outlive the lexer.
    std::string_view m_text;
    const AnsiString& m_name;
    std::size_t m_pos = 0;
    int m_line = 1;
};

class Parser {
public:
    // Loads the first token, since the parsing methods expect the current one to be in m_token
    // already.
    Parser(std::string_view text, const AnsiString& name) : m_lexer(text, name) { Advance(); }

    DescriptionObject ParseRoot()
    {
        DescriptionObject root = ParseObject();
        // A description holds exactly one root object; a second one after its end is an error.
        if (m_token.kind != Token::Kind::End)
            Fail("text after the final end");
        return root;
    }

private:
    // Reports the line of the current token, so a check has to fail before Advance moves on.
    [[noreturn]] void Fail(const AnsiString& what) const { m_lexer.Fail(m_token.line, what); }

    void Advance() { m_token = m_lexer.Next(); }

    bool IsWord(const char* word) const
    {
        return m_token.kind == Token::Kind::Identifier && m_token.text == word;
    }

    bool IsSymbol(char symbol) const
    {
        // The kind is tested first because an End token has empty text, whereas a Symbol token has
        // one character.
        return m_token.kind == Token::Kind::Symbol && m_token.text[0] == symbol;
    }

    AnsiString ExpectIdentifier(const char* what)
    {
        if (m_token.kind != Token::Kind::Identifier)
            Fail(AnsiString("expected ") + what);
        // Copied before Advance, which overwrites m_token.
        AnsiString text = m_token.text;
        Advance();
        return text;
    }

    void ExpectSymbol(char symbol)
    {
        if (!IsSymbol(symbol))
            Fail(AnsiString("expected '") + symbol + "'");
        Advance();
    }

    DescriptionObject ParseObject()
    {
        if (!IsWord("object"))
            Fail("expected object");
        DescriptionObject object;
        object.line = m_token.line;
        Advance();
        object.name = ExpectIdentifier("a component name");
        ExpectSymbol(':');
        object.className = ExpectIdentifier("a class name");
        for (;;) {
            // Tested first so that an unclosed block is reported with its object's name, not as a
            // missing property name.
            if (m_token.kind == Token::Kind::End)
                Fail("missing end of " + object.name);
            // The words end and object are recognised before property names, so no property can
            // bear either name. The comparison is case-sensitive.
            if (IsWord("end")) {
                Advance();
                return object;
            }
            if (IsWord("object")) {
                // Recursion consumes the nested block including its own end, so the next end seen
                // here belongs to this object. Properties and children go to separate lists, each
                // in stored order, but how they were interleaved is not kept.
                object.children.push_back(ParseObject());
                continue;
            }
            DescriptionProperty property;
            property.line = m_token.line;
            property.path = ExpectIdentifier("a property name");
            ExpectSymbol('=');
            property.value = ParseValue();
            object.properties.push_back(std::move(property));
        }
    }

    DescriptionValue ParseValue()
    {
        DescriptionValue value;
        switch (m_token.kind) {
        case Token::Kind::Integer:
            value.kind = DescriptionValue::Kind::Integer;
            value.integer = m_token.integer;
            Advance();
            return value;
        case Token::Kind::Identifier:
            value.kind = DescriptionValue::Kind::Identifier;
            value.text = m_token.text;
            Advance();
            return value;
        case Token::Kind::String:
            value.kind = DescriptionValue::Kind::String;
            value.text = m_token.text;
            Advance();
            return value;
        case Token::Kind::Symbol:
            // An opening bracket is the one symbol that can begin a value; the others fall through
            // to the error below.
            if (IsSymbol('['))
                return ParseSet();
            break;
        case Token::Kind::End:
            break;
        }
        Fail("expected a value");
    }

    DescriptionValue ParseSet()
    {
        DescriptionValue value;
        value.kind = DescriptionValue::Kind::Set;
        ExpectSymbol('[');
        // The empty set is handled apart because the loop demands an element first. For the same
        // reason [a,] fails: after the comma another identifier is required.
        if (IsSymbol(']')) {
            Advance();
            return value;
        }
        for (;;) {
            value.items.push_back(ExpectIdentifier("a set element"));
            if (IsSymbol(']')) {
                Advance();
                return value;
            }
            ExpectSymbol(',');
        }
    }

    Lexer m_lexer;
    Token m_token;
};

} // namespace

DescriptionObject ParseDescription(std::string_view text, const AnsiString& descriptionName)
{
    return Parser(text, descriptionName).ParseRoot();
}

} // namespace vcl
