/*
 * In developer builds, lets values written in source as tunable macros be re-read from the source
 * files while the program runs. Each TuningSite registers in State under its file path and id. On
 * first use the getters mark the site's file as watched, then return the record's value once a
 * reload has made it valid, or the default until then. TuningReloadValues reparses every watched
 * file and matches each tunable call to the next site on the same line, storing the parsed literal
 * in that site's record. Without PW_DEVELOPER every getter returns its default and a reload
 * reports that nothing changed.
 */
#include "framework/devtools/tuning.hpp"

#if defined(PW_DEVELOPER)

#include "engine/helpers.hpp"
#include "platform/fs.hpp"
#include "platform/ui.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <list>
#include <map>
#include <sstream>
#include <vector>

namespace
{

struct FileEntry
{
    bool watched = false;             // some site of the file was used
    std::map<int, TuningSite*> sites; // by id, which rises with the line
};

struct TuningState
{
    std::map<std::string, FileEntry> files; // by the path as the compiler wrote it
    // Named integers from TuningDefineConstant, accepted wherever an integer literal would be.
    std::map<std::string, int> constants;
    // Stays false until the first reload takes the program file's time as the baseline.
    bool haveLastModTime = false;
    std::filesystem::file_time_type lastModTime{};
    // Every text value ever parsed: getters hand out pointers that must survive later reloads.
    std::list<std::string> texts;
};

// Built by the first site that registers, so it outlives every static site.
TuningState& State()
{
    static TuningState state;
    return state;
}

// Compilers run in the build folder; a relative __FILE__ (ccache's base-folder rewriting makes them) is
// taken from there.
std::string ResolveSourcePath(const std::string& path)
{
#if defined(PW_TUNING_COMPILE_DIR)
    if (!path.empty() && path[0] != '/')
        return std::string(PW_TUNING_COMPILE_DIR) + "/" + path;
#endif
    return path;
}

bool ModTime(const std::string& path, std::filesystem::file_time_type& time)
{
    std::error_code error;
    // A read error such as a missing file returns false; callers then treat the file as unchanged.
    time = std::filesystem::last_write_time(Platform::NativePath(path), error);
    return !error;
}

void ShowError(const std::string& text, const char* caption, unsigned icon)
{
    Platform::ShowMessageBox(text, caption, Platform::kMbOk | icon);
}

bool IsIdentifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The literal right after a tunable's "(" in one of its three forms.
struct ParsedValue
{
    bool isText = false;
    bool isInt = false;
    bool isFloat = false;
    std::string text;
    int intValue = 0;
    double floatValue = 0.0;
};

bool ParseTextLiteral(const std::string& s, std::string& out)
{
    if (s.empty() || s[0] != '"')
        return false;
    out.clear();
    for (std::size_t i = 1; i < s.size(); ++i)
    {
        const char c = s[i];
        if (c == '"')
            return true;
        if (c != '\\')
        {
            out.push_back(c);
            continue;
        }
        if (++i >= s.size())
            return false;
        switch (s[i])
        {
        case '"':
            out.push_back('"');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        default:
            return false;
        }
    }
    return false;
}

bool ParseIntLiteral(const std::string& s, const std::map<std::string, int>& constants, int& out)
{
    if (s.empty())
        return false;
    // A name made of letters, digits and underscores is looked up among the constants, and what
    // follows it is not checked: "kWidth)" with kWidth defined as 640 gives 640.
    if (IsIdentifierStart(s[0]))
    {
        std::size_t end = 1;
        while (end < s.size() && (IsIdentifierStart(s[end]) || IsDigit(s[end])))
            ++end;
        const auto found = constants.find(s.substr(0, end));
        if (found == constants.end())
            return false;
        out = found->second;
        return true;
    }
    std::size_t i = 0;
    const bool negative = s[0] == '-';
    if (negative)
        ++i;
    // A minus turns hex reading off, so "-0x10" stops at 'x' and fails the closing-parenthesis
    // test.
    const bool hex = !negative && s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
    if (hex)
        i += 2;
    const std::size_t digitsStart = i;
    // Hexadecimal may use all 32 bits (a packed colour); decimal must fit an int.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < s.size(); ++i)
    {
        const char c = s[i];
        int digit;
        if (IsDigit(c))
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        // Checking after every digit keeps value well inside 64 bits; "2147483648)" passes
        // 0x7FFFFFFF and fails, while "-2147483648)" is allowed.
        if (value > limit)
            return false;
    }
    // Needs at least one digit and the number must end exactly at ")", so "1.5)" fails here and is
    // left for ParseFloatLiteral.
    if (i == digitsStart || i >= s.size() || s[i] != ')')
        return false;
    // Negates in unsigned arithmetic and then keeps 32 bits: "-5" becomes 0xFFFFFFFB, which reads
    // back as -5, and "0xFFFFFFFF" becomes -1.
    const auto bits = static_cast<std::uint32_t>(negative ? (~value + 1) : value);
    out = static_cast<int>(bits);
    return true;
}

// Accepts an optional minus, digits with an optional fraction and at least one digit in all,
// ending in ")" or "f)"; there is no exponent or plus sign. "0.25f)" gives 0.25.
bool ParseFloatLiteral(const std::string& s, double& out)
{
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-')
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.')
    {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    const std::size_t end = i;
    if (s.compare(i, 1, ")") != 0 && s.compare(i, 2, "f)") != 0)
        return false;
    double value = 0.0;
    const auto result = std::from_chars(s.data(), s.data() + end, value);
    // from_chars must consume the whole scanned range, so a number it reads only in part is
    // rejected rather than cut short.
    if (result.ec != std::errc() || result.ptr != s.data() + end)
        return false;
    out = value;
    return true;
}

// Tries the integer form before the float, so "3)" is an int while "3.0)" fails the integer
// reading at '.' and becomes a float; exactly one flag is set on success.
bool ParseTunableValue(const std::string& s, const std::map<std::string, int>& constants, ParsedValue& value)
{
    value = ParsedValue();
    if (ParseTextLiteral(s, value.text))
        return value.isText = true;
    if (ParseIntLiteral(s, constants, value.intValue))
        return value.isInt = true;
    if (ParseFloatLiteral(s, value.floatValue))
        return value.isFloat = true;
    return false;
}

// A "(" at i that opens a tunable: "M(" or "M1(" to "M9(", not the end of a longer word.
bool IsTunableCall(const std::string& line, std::size_t i)
{
    // "M(" and "M3(" match, while "DIM(" and "XM3(" do not, because a letter comes before M. Only
    // letters are checked, so "_M(" matches; "M10(" does not match because '0' is not 1 to 9.
    auto isLetter = [&line](std::size_t at) { return std::isalpha(static_cast<unsigned char>(line[at])) != 0; };
    if (i >= 1 && line[i - 1] == 'M')
        return i < 2 || !isLetter(i - 2);
    if (i >= 2 && line[i - 1] >= '1' && line[i - 1] <= '9' && line[i - 2] == 'M')
        return i < 3 || !isLetter(i - 3);
    return false;
}

// Re-reads one file: skips string literals and comments, matches each tunable call to the file's sites by
// line and stores the parsed values. False (after its message box) on the first error.
bool ReparseFile(const std::string& path, FileEntry& entry, TuningState& state)
{
    // The whole file is read into memory and then walked line by line with getline.
    std::FILE* source = Platform::OpenFile(ResolveSourcePath(path), "rb");
    if (source == nullptr)
    {
        ShowError("ERROR: Unable to open " + path + " for reparsing.", "MODVAL ERROR!", Platform::kMbIconError);
        return false;
    }
    std::string text;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, source)) > 0;)
        text.append(chunk, got);
    std::fclose(source);
    std::istringstream file(text);
    std::vector<TuningSite*> sites;
    for (const auto& [id, site] : entry.sites)
        sites.push_back(site);
    std::size_t cursor = 0;

    auto fail = [&path](int lineNumber, const char* what)
    {
        ShowError(FormatString("ERROR in %s on line %d: %s", path.c_str(), lineNumber, what), "MODVAL ERROR", 0);
        return false;
    };

    bool inString = false;
    bool inBlockComment = false;
    bool inLineComment = false; // a "//" comment continued by a final backslash
    int lineNumber = 0;
    std::string line;
    while (std::getline(file, line))
    {
        ++lineNumber;
        // Strips a carriage return so CRLF files still show a final backslash as the line's last
        // character.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const bool endsWithBackslash = !line.empty() && line.back() == '\\';
        if (inLineComment)
        {
            inLineComment = endsWithBackslash;
            continue;
        }
        std::size_t i = 0;
        while (i < line.size())
        {
            if (inBlockComment)
            {
                const std::size_t end = line.find("*/", i);
                if (end == std::string::npos)
                {
                    i = line.size();
                    break;
                }
                inBlockComment = false;
                i = end + 2;
                continue;
            }
            if (inString)
            {
                // An escape skips two characters, so an escaped quote does not end the string.
                if (line[i] == '\\')
                    i += 2;
                else if (line[i++] == '"')
                    inString = false;
                continue;
            }
            const char c = line[i];
            if (c == '"')
            {
                inString = true;
                ++i;
            }
            else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*')
            {
                inBlockComment = true;
                i += 2;
            }
            else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/')
            {
                // A "//" comment ends the scan of this line; a final backslash carries it on, and
                // each continued line is then skipped whole.
                inLineComment = endsWithBackslash;
                break;
            }
            else
            {
                if (c == '(' && IsTunableCall(line, i))
                {
                    // Skips sites whose line has passed without a matching call.
                    while (cursor < sites.size() && sites[cursor]->line < lineNumber)
                        ++cursor;
                    if (cursor < sites.size() && sites[cursor]->line == lineNumber)
                    {
                        TuningSite& site = *sites[cursor++];
                        ParsedValue value;
                        if (!ParseTunableValue(line.substr(i + 1), state.constants, value))
                        {
                            ShowError(FormatString("ERROR in %s on line %d.  Parsing Error.", path.c_str(), lineNumber),
                                      "MODVAL ERROR", 0);
                            return false;
                        }
                        // Gives the site a record if it has none; the fields of the other kinds
                        // are zeroed so a change of kind leaves no old number behind.
                        TuningRecord& record = TuningAttachRecord(site);
                        record.doubleValue = value.isFloat ? value.floatValue : 0.0;
                        record.intValue = value.isInt ? value.intValue : 0;
                        if (value.isText)
                        {
                            // The text lives in the state's list, whose elements never move, so
                            // the pointer stays usable after later reloads.
                            state.texts.push_back(value.text);
                            record.textValue = state.texts.back().c_str();
                        }
                        else
                        {
                            record.textValue = "";
                        }
                        record.valid = true;
                    }
                }
                ++i;
            }
        }
        // A string still open at the end of a line with no backslash continuation fails the whole
        // file.
        if (inString && !endsWithBackslash)
            return fail(lineNumber, "Error parsing quotes");
    }
    // A string or comment still open at the end of the file fails, reported at the last line's
    // number.
    if (inString)
        return fail(lineNumber, "Error parsing quotes");
    if (inBlockComment)
        return fail(lineNumber, "Error parsing c comment");
    if (inLineComment)
        return fail(lineNumber, "Error parsing c++ comment");
    return true;
}

} // namespace

TuningSite::TuningSite(const char* sitePath, int siteLine, int siteId) : path(sitePath), line(siteLine), id(siteId)
{
    // On a repeated path and id, emplace keeps the site that came first and ignores this one.
    State().files[path].sites.emplace(id, this);
}

TuningSite::~TuningSite()
{
    TuningState& state = State();
    const auto file = state.files.find(path);
    if (file == state.files.end())
        return;
    const auto site = file->second.sites.find(id);
    // Erases the entry only when it is this site's own. A file left with no sites is dropped, and
    // its watched flag goes with it.
    if (site != file->second.sites.end() && site->second == this)
        file->second.sites.erase(site);
    if (file->second.sites.empty())
        state.files.erase(file);
}

void TuningFirstUse(TuningSite& site)
{
    // Marks the whole file for reloading the first time any of its sites is read.
    State().files[site.path].watched = true;
    TuningAttachRecord(site);
}

TuningRecord& TuningAttachRecord(TuningSite& site)
{
    if (!site.record)
        site.record = std::make_unique<TuningRecord>();
    site.firstUsePending = false;
    return *site.record;
}

int TuningGetInt(TuningSite& site, int defaultValue)
{
    if (site.firstUsePending)
        TuningFirstUse(site);
    // valid stays false until a reload parses this site, so until then the compiled-in default is
    // returned.
    return site.record->valid ? site.record->intValue : defaultValue;
}

double TuningGetDouble(TuningSite& site, double defaultValue)
{
    if (site.firstUsePending)
        TuningFirstUse(site);
    return site.record->valid ? site.record->doubleValue : defaultValue;
}

float TuningGetFloat(TuningSite& site, float defaultValue)
{
    if (site.firstUsePending)
        TuningFirstUse(site);
    return site.record->valid ? static_cast<float>(site.record->doubleValue) : defaultValue;
}

const char* TuningGetString(TuningSite& site, const char* defaultValue)
{
    if (site.firstUsePending)
        TuningFirstUse(site);
    return site.record->valid ? site.record->textValue : defaultValue;
}

void TuningDefineConstant(const std::string& name, int value)
{
    State().constants[name] = value;
}

bool TuningReloadValues()
{
    TuningState& state = State();
    if (!state.haveLastModTime)
    {
        // Sources older than the program are already compiled in: only later edits count as changes.
        if (!ModTime(Platform::ProgramPath(), state.lastModTime))
            state.lastModTime = std::filesystem::file_time_type::min();
        state.haveLastModTime = true;
    }

    bool changed = false;
    std::string parsed;
    for (auto& [path, entry] : state.files)
    {
        if (!entry.watched)
            continue;
        std::filesystem::file_time_type time;
        // lastModTime moves up to each newer file's time, so the next reload counts only edits
        // made after it. Every watched file is reparsed, changed or not.
        if (ModTime(ResolveSourcePath(path), time) && time > state.lastModTime)
        {
            state.lastModTime = time;
            changed = true;
        }
        if (!parsed.empty())
            parsed += "\r\n  ";
        parsed += path;
        // The first file that fails ends the reload and returns false; the files after it keep
        // their old values.
        if (!ReparseFile(path, entry, state))
            return false;
    }
    if (changed)
        return true;
    // The values were reparsed anyway; with no newer file the call warns, lists the files and
    // returns false.
    ShowError("WARNING: No file changes detected.  Files parsed: \r\n  " + (parsed.empty() ? "none" : parsed),
              "MODVAL WARNING!", Platform::kMbIconWarning);
    return false;
}

void TuningResetState()
{
    // Forgets constants, the baseline and every record, so getters return defaults until the next
    // reload; sites stay registered but unwatched until read again. texts is kept, so text
    // pointers already handed out stay valid.
    TuningState& state = State();
    state.constants.clear();
    state.haveLastModTime = false;
    for (auto& [path, entry] : state.files)
    {
        entry.watched = false;
        for (auto& [id, site] : entry.sites)
        {
            site->record.reset();
            site->firstUsePending = true;
        }
    }
}

#else // !PW_DEVELOPER: no site is ever compiled; the tool answers that there is nothing to reload.

TuningSite::TuningSite(const char* sitePath, int siteLine, int siteId) : path(sitePath), line(siteLine), id(siteId) {}

TuningSite::~TuningSite() = default;

void TuningFirstUse(TuningSite& site)
{
    TuningAttachRecord(site);
}

TuningRecord& TuningAttachRecord(TuningSite& site)
{
    if (!site.record)
        site.record = std::make_unique<TuningRecord>();
    site.firstUsePending = false;
    return *site.record;
}

// Without PW_DEVELOPER the getters never look at the site, so first use and records never happen
// and the default is always returned.
int TuningGetInt(TuningSite& /*site*/, int defaultValue)
{
    return defaultValue;
}

double TuningGetDouble(TuningSite& /*site*/, double defaultValue)
{
    return defaultValue;
}

float TuningGetFloat(TuningSite& /*site*/, float defaultValue)
{
    return defaultValue;
}

const char* TuningGetString(TuningSite& /*site*/, const char* defaultValue)
{
    return defaultValue;
}

void TuningDefineConstant(const std::string& /*name*/, int /*value*/) {}

bool TuningReloadValues()
{
    return false;
}

void TuningResetState() {}

#endif
