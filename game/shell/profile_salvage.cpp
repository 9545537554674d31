#include "game/shell/profile_salvage.hpp"

#include <cstring>
#include <string_view>

namespace
{

bool is_xml_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_name_start(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool is_name_char(char c)
{
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool starts_with_at(const std::string& bytes, std::size_t at, const char* text)
{
    return bytes.compare(at, std::strlen(text), text) == 0;
}

// The end of the name that begins at at (at itself when none does).
std::size_t name_end(const std::string& bytes, std::size_t at)
{
    if (at >= bytes.size() || !is_name_start(bytes[at]))
        return at;
    std::size_t end = at + 1;
    while (end < bytes.size() && is_name_char(bytes[end]))
        ++end;
    return end;
}

// Where a name ends as a tag's name does: at a blank, "/", ">" or the end of the bytes.
bool ends_tag_name(const std::string& bytes, std::size_t at)
{
    return at >= bytes.size() || is_xml_blank(bytes[at]) || bytes[at] == '/' || bytes[at] == '>';
}

// Whether a "<" at at begins markup that ends a tag cut short: an end tag, a comment or instruction, or the
// start of an element of the player file. Any other "<" inside a tag is a broken byte there.
bool begins_next_markup(const std::string& bytes, std::size_t at)
{
    if (at + 1 >= bytes.size() || bytes[at] != '<')
        return false;
    const char next = bytes[at + 1];
    if (next == '/' || next == '?' || next == '!')
        return true;
    const std::size_t end = name_end(bytes, at + 1);
    if (end == at + 1 || !ends_tag_name(bytes, end))
        return false;
    const std::string_view name(bytes.data() + at + 1, end - at - 1);
    return name == "root" || name == "local_scores" || name.starts_with("user_");
}

void append_utf8(std::string& text, unsigned long code)
{
    if (code < 0x80)
        text += static_cast<char>(code);
    else if (code < 0x800)
    {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// An attribute value's raw bytes as the parser gives them: references resolved, each blank a space (a line
// end "\r\n" one space). False when a reference is not well-formed.
bool resolve_value(const std::string& raw, std::string& value)
{
    value.clear();
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        const char c = raw[i];
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        if (is_xml_blank(c))
        {
            value += ' ';
            continue;
        }
        if (c != '&')
        {
            value += c;
            continue;
        }
        const std::size_t semicolon = raw.find(';', i);
        if (semicolon == std::string::npos)
            return false;
        const std::string entity = raw.substr(i + 1, semicolon - i - 1);
        static const std::pair<const char*, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        bool found = false;
        for (const auto& [text, character] : named)
            if (entity == text)
            {
                value += character;
                found = true;
            }
        if (!found)
        {
            const bool hex = entity.size() > 2 && entity[0] == '#' && entity[1] == 'x';
            const std::size_t first = hex ? 2 : 1;
            if (entity.size() <= first || entity[0] != '#' || entity.size() - first > 6)
                return false;
            unsigned long code = 0;
            for (std::size_t k = first; k < entity.size(); ++k)
            {
                const char d = entity[k];
                int digit = -1;
                if (d >= '0' && d <= '9')
                    digit = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    digit = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    digit = d - 'A' + 10;
                if (digit < 0)
                    return false;
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
            }
            if (code == 0 || code > 0x10FFFF)
                return false;
            append_utf8(value, code);
        }
        i = semicolon;
    }
    return true;
}

// Reads name="value" (blanks allowed around "=", either quote) at at; the value holds no "<" and no zero
// byte, and what follows it must end the attribute (a blank, "/", ">", "<" or the end). Gives the end, or
// npos when no well-formed attribute stands there.
std::size_t read_attribute(const std::string& bytes, std::size_t at, std::pair<std::string, std::string>& attribute)
{
    const std::size_t end_of_name = name_end(bytes, at);
    if (end_of_name == at)
        return std::string::npos;
    std::size_t i = end_of_name;
    while (i < bytes.size() && is_xml_blank(bytes[i]))
        ++i;
    if (i >= bytes.size() || bytes[i] != '=')
        return std::string::npos;
    ++i;
    while (i < bytes.size() && is_xml_blank(bytes[i]))
        ++i;
    if (i >= bytes.size() || (bytes[i] != '"' && bytes[i] != '\''))
        return std::string::npos;
    const char quote = bytes[i];
    const std::size_t value_start = i + 1;
    // Up to the first byte a value can't hold, never further: a quote that is never closed must not send
    // every later try at an attribute to the end of the bytes.
    const char stops[] = {quote, '<', '\0'};
    const std::size_t close = bytes.find_first_of(stops, value_start, sizeof stops);
    if (close == std::string::npos || bytes[close] != quote)
        return std::string::npos;
    const std::string raw = bytes.substr(value_start, close - value_start);
    const std::size_t after = close + 1;
    if (after < bytes.size() && !is_xml_blank(bytes[after]) && bytes[after] != '/' && bytes[after] != '>' &&
        bytes[after] != '<')
        return std::string::npos;
    std::string value;
    if (!resolve_value(raw, value))
        return std::string::npos;
    attribute = {bytes.substr(at, end_of_name - at), value};
    return after;
}

// Reads the attributes of the start tag whose name ends at at, up to its "/>" or ">", or up to the next
// markup or the end when it was cut short; gives where the reading goes on.
std::size_t read_start_tag(const std::string& bytes, std::size_t at, salvaged_element& element)
{
    std::size_t i = at;
    for (;;)
    {
        while (i < bytes.size() && is_xml_blank(bytes[i]))
            ++i;
        if (i >= bytes.size() || begins_next_markup(bytes, i))
        {
            element.note_damage(i); // cut short before its end
            return i;
        }
        if (bytes[i] == '>')
            return i + 1;
        if (starts_with_at(bytes, i, "/>"))
            return i + 2;
        std::pair<std::string, std::string> attribute;
        const std::size_t end = read_attribute(bytes, i, attribute);
        if (end != std::string::npos)
        {
            element.attributes.push_back(std::move(attribute));
            i = end;
            continue;
        }
        // Something that is not an attribute: go on at the first attribute after a blank that stands whole,
        // or at the tag's end.
        element.note_damage(i);
        std::size_t k = i + 1;
        for (; k < bytes.size(); ++k)
        {
            if (begins_next_markup(bytes, k) || bytes[k] == '>' || starts_with_at(bytes, k, "/>"))
                break;
            if (is_xml_blank(bytes[k - 1]) && read_attribute(bytes, k, attribute) != std::string::npos)
                break;
        }
        i = k;
    }
}

// Where markup ending in close ends, from at; the end of the bytes when it never does.
std::size_t skip_past(const std::string& bytes, std::size_t at, const char* close)
{
    const std::size_t found = bytes.find(close, at);
    return found == std::string::npos ? bytes.size() : found + std::strlen(close);
}

// In text between tags, a user_<n> record whose "<" was broken: one byte that is not a blank, at the start
// of the text or after a blank, then the name. Gives the name's offset, or npos. Looks between from and to
// only, so that each stretch of text is searched once however many elements follow it.
std::size_t find_record_without_its_opener(const std::string& bytes, std::size_t from, std::size_t to)
{
    const std::string_view text(bytes.data() + from, to - from);
    const std::string_view record = "user_";
    for (std::size_t found = text.find(record); found != std::string_view::npos; found = text.find(record, found + 1))
    {
        const std::size_t p = from + found;
        if (p == from || is_xml_blank(bytes[p - 1]))
            continue;
        if (p - 1 > from && !is_xml_blank(bytes[p - 2]) && bytes[p - 2] != '>')
            continue;
        const std::size_t end = name_end(bytes, p);
        if (end > p + 5 && ends_tag_name(bytes, end))
            return p;
    }
    return std::string::npos;
}

} // namespace

void salvaged_element::note_damage(std::size_t at)
{
    if (damage.size() < most_damage_noted)
        damage.push_back(at);
    ++damage_count;
}

const char* salvaged_element::find(const std::string& attribute) const
{
    for (const auto& [key, value] : attributes)
        if (key == attribute)
            return value.c_str();
    return nullptr;
}

std::vector<salvaged_element> salvage_elements(const std::string& bytes)
{
    std::vector<salvaged_element> elements;
    salvage_elements(bytes, [&elements](salvaged_element&& element) { elements.push_back(std::move(element)); });
    return elements;
}

void salvage_elements(const std::string& bytes, const std::function<void(salvaged_element&&)>& take)
{
    std::size_t i = 0;
    while (i < bytes.size())
    {
        const std::size_t open = bytes.find('<', i);
        const std::size_t text_end = open == std::string::npos ? bytes.size() : open;
        std::size_t name_at = find_record_without_its_opener(bytes, i, text_end);
        if (name_at == std::string::npos)
        {
            if (open == std::string::npos)
                break;
            if (starts_with_at(bytes, open, "<!--"))
            {
                i = skip_past(bytes, open + 4, "-->");
                continue;
            }
            if (starts_with_at(bytes, open, "<?"))
            {
                i = skip_past(bytes, open + 2, "?>");
                continue;
            }
            if (starts_with_at(bytes, open, "</") || starts_with_at(bytes, open, "<!"))
            {
                i = skip_past(bytes, open + 2, ">");
                continue;
            }
            name_at = open + 1;
        }
        const std::size_t end = name_end(bytes, name_at);
        if (end == name_at || !ends_tag_name(bytes, end))
        {
            i = name_at; // a "<" that opens nothing
            continue;
        }
        salvaged_element element;
        element.name = bytes.substr(name_at, end - name_at);
        element.offset = name_at;
        i = read_start_tag(bytes, end, element);
        take(std::move(element));
    }
}
