/*
 * Holds the shared helpers for reading layouts and writing levels. Lines are split into words,
 * integers and "X,Y" pairs are parsed strictly, and grid tokens are walked mark by mark through a
 * callback from the caller. line_reader::read sends each line either to a directive looked up by
 * its first word or, between "cells" and "end", to the row callback, and it collects faults tagged
 * with the source name and line. xml_element builds a tree from slash-separated paths and prints
 * it with two-space indentation. Output goes first to a ".tmp" file beside the target, which is
 * then renamed over the target.
 */
#include "tools/level_text/level_text.hpp"

#include "framework/graphics/image_lib.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace level_text
{

std::vector<std::string> split_words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    // Extraction skips any run of blanks or tabs, so no word is ever empty, and a blank line gives
    // an empty vector.
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool read_int(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    std::size_t used = 0;
    try
    {
        // stoi throws when there are no digits or the value is out of int range; the catch turns
        // both cases into false.
        value = std::stoi(text, &used);
    }
    catch (const std::exception&)
    {
        return false;
    }
    // Trailing text is refused here: for "12x", stoi reads 12 but uses only 2 characters, so the
    // result is false.
    return used == text.size();
}

bool read_pair(const std::string& text, int& x, int& y)
{
    const std::size_t comma = text.find(',');
    // The text is split at the first comma, so "3,4,5" fails because "4,5" is not a whole integer.
    return comma != std::string::npos && read_int(text.substr(0, comma), x) && read_int(text.substr(comma + 1), y);
}

std::string read_token(const std::string& token, const mark_reader& read_mark)
{
    std::size_t i = 0;
    while (i < token.size())
    {
        // Every character is taken as a mark, whatever it is, and the digit run after it becomes
        // its number. For "T2N0", T gets 2 and N gets 0; for "TN", both get -1 and are unnumbered.
        const char mark = token[i++];
        std::size_t digits = i;
        while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])) != 0)
            ++digits;
        int number = -1;
        // A digit run too long for int fails read_int, so number stays -1 and the mark is passed
        // as unnumbered, while its digits are still skipped.
        const bool numbered = digits > i && read_int(token.substr(i, digits - i), number);
        i = digits;
        const std::string fault = read_mark(mark, number, numbered);
        // Reading stops at the first fault, so later marks in the token are not passed on.
        if (!fault.empty())
            return "\"" + token + "\": " + fault;
    }
    return {};
}

void line_reader::read(const std::string& text, const std::map<std::string, directive>& directives,
                       const row_reader& on_row, const std::function<void()>& on_end)
{
    std::istringstream in(text);
    bool in_cells = false;
    // Set by the first "cells" line so that any later one is refused.
    bool had_cells = false;
    for (std::string line; std::getline(in, line);)
    {
        // m_line is never reset, so the first line is 1, and it keeps counting if read is called
        // again on the same reader.
        ++m_line;
        // Removes the CR left by CRLF files, since the file is read in binary.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> words = split_words(line);
        // '#' lines are skipped only outside the grid, so inside it such a line is a row of
        // tokens.
        if (words.empty() || (!in_cells && words.front()[0] == '#'))
            continue;
        if (in_cells)
        {
            if (words.size() == 1 && words.front() == "end")
            {
                in_cells = false;
                on_end();
            }
            else
                on_row(words);
            continue;
        }
        if (words.front() == "cells")
        {
            if (words.size() != 1 || had_cells)
                fail("one \"cells\" line per file, without arguments");
            // A first "cells" line with arguments is reported yet still opens the grid. A second
            // one is reported and opens nothing, so the rows that follow are looked up as
            // directives.
            in_cells = !had_cells;
            had_cells = true;
            continue;
        }
        const auto found = directives.find(words.front());
        if (found == directives.end())
        {
            fail("unknown directive \"" + words.front() + "\"");
            continue;
        }
        // rest starts right after the first match of the name: for "key root/a x", rest is "
        // root/a x".
        found->second(words, line.substr(line.find(words.front()) + words.front().size()));
    }
    // An unclosed grid never reaches on_end, so its rows are never finished.
    if (in_cells)
        fail("\"cells\" without \"end\"");
}

bool read_layout_files(
    const std::vector<std::string>& files,
    const std::function<std::vector<std::string>(const std::string& text, const std::string& name)>& parse)
{
    bool ok = true;
    for (const std::string& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
        {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            ok = false;
            continue;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Every file is still parsed after a failure, so all faults are printed in one run.
        for (const std::string& error : parse(text, file))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            ok = false;
        }
    }
    return ok;
}

void line_reader::fail(const std::string& what)
{
    fail_at(m_line, what);
}

void line_reader::fail_at(int line, const std::string& what)
{
    m_errors.push_back(m_source + ":" + std::to_string(line) + ": " + what);
}

bool read_key_line(line_reader& r, const std::vector<std::string>& words, const std::string& rest,
                   std::vector<std::pair<std::string, std::string>>& keys)
{
    // The size check refuses a bare "root/" and needs at least one character after it.
    if (words.size() < 2 || words[1].rfind("root/", 0) != 0 || words[1].size() < 6)
    {
        r.fail("\"key\" takes a path starting with root/ and a value (none: an empty text)");
        return false;
    }
    // The value is cut from rest after the path and trimmed of blanks and tabs at both ends: "key
    // root/a  hi there " gives "hi there", and no value gives an empty text.
    const std::string value = rest.substr(rest.find(words[1]) + words[1].size());
    const std::size_t start = value.find_first_not_of(" \t");
    keys.emplace_back(words[1], start == std::string::npos
                                    ? std::string()
                                    : value.substr(start, value.find_last_not_of(" \t") - start + 1));
    return true;
}

void xml_element::set(const std::string& path, const std::string& value)
{
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos)
    {
        // An existing attribute keeps its place, so output order follows the first set.
        for (auto& attribute : attributes)
        {
            if (attribute.first == path)
            {
                attribute.second = value;
                return;
            }
        }
        attributes.emplace_back(path, value);
        return;
    }
    const std::string child = path.substr(0, slash);
    for (xml_element& element : children)
    {
        // Only the first child with a matching name is used; a new child is appended only when
        // none matches.
        if (element.name == child)
            return element.set(path.substr(slash + 1), value);
    }
    children.push_back(xml_element{child, {}, {}});
    children.back().set(path.substr(slash + 1), value);
}

bool xml_element::has(const std::string& path) const
{
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos)
        return std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == path; });
    const std::string child = path.substr(0, slash);
    return std::any_of(children.begin(), children.end(),
                       [&](const xml_element& e) { return e.name == child && e.has(path.substr(slash + 1)); });
}

void xml_element::set_default(const std::string& path, const std::string& value)
{
    if (!has(path))
        set(path, value);
}

void xml_element::write(std::string& out, int depth) const
{
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out += indent + "<" + name;
    for (const auto& [key, value] : attributes)
        out += " " + key + "=\"" + xml_escape(value) + "\"";
    // A childless element is written self-closing with its attributes; elements never hold text.
    if (children.empty())
    {
        out += " />\n";
        return;
    }
    out += ">\n";
    for (const xml_element& child : children)
        child.write(out, depth + 1);
    out += indent + "</" + name + ">\n";
}

std::string xml_escape(const std::string& text)
{
    std::string escaped;
    for (const char c : text)
    {
        switch (c)
        {
        // The apostrophe is left alone because values are always written inside double quotes.
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string level_document(const xml_element& root, const std::string& writer)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out += "<!-- Written by " + writer + " from its layout file; edit the layout, not this file. -->\n";
    root.write(out, 0);
    return out;
}

std::string level_file_name(int number)
{
    char name[64];
    // The number is zero-padded to three digits: 7 gives "level_007.xml", and 1234 gives
    // "level_1234.xml".
    std::snprintf(name, sizeof name, "content/level/level_%03d.xml", number);
    return name;
}

std::string map_file_name(int number, const std::string& map)
{
    char name[64];
    std::snprintf(name, sizeof name, "content/level/level_%03d_", number);
    // The map name is appended outside the fixed buffer, so its length is not limited: 5 and
    // "height" give "content/level/level_005_height.png".
    return name + map + ".png";
}

namespace
{

bool replace_with(const std::string& staged, const std::string& file)
{
    std::error_code error;
    // When the rename fails, the staged file is removed, so no ".tmp" file is left behind.
    std::filesystem::rename(staged, file, error);
    if (error)
    {
        std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), error.message().c_str());
        std::filesystem::remove(staged, error);
        return false;
    }
    return true;
}

void make_folder_of(const std::string& file)
{
    std::error_code error;
    // Errors are ignored here; a missing folder shows up as the failed write that follows.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
}

} // namespace

bool write_map(const std::string& file, int width, int height, const std::vector<std::uint32_t>& pixels)
{
    auto image = ImageLib::Image::Create(width, height);
    // The pixel count must equal width times height, computed in size_t so large sizes do not
    // overflow int.
    if (!image || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    {
        std::fprintf(stderr, "cannot make the %d x %d map %s\n", width, height, file.c_str());
        return false;
    }
    std::copy(pixels.begin(), pixels.end(), image->GetBits());
    make_folder_of(file);
    // The file is staged in the target's own folder, so the rename replaces the target in one
    // step.
    const std::string staged = file + ".tmp";
    if (!ImageLib::WritePNG(staged, *image))
    {
        std::fprintf(stderr, "cannot write %s\n", staged.c_str());
        return false;
    }
    return replace_with(staged, file);
}

bool write_text_file(const std::string& file, const std::string& text)
{
    make_folder_of(file);
    const std::string staged = file + ".tmp";
    {
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out << text;
        // flush fails if the open or the write failed. The inner block closes the stream before
        // the rename.
        if (!out.flush())
        {
            std::fprintf(stderr, "cannot write %s\n", staged.c_str());
            return false;
        }
    }
    return replace_with(staged, file);
}

} // namespace level_text
