/*
 * Implements the descriptor reader in three stages. LoadDescriptor reads characters through the
 * pak wrappers and gathers the text of each command. ParseCommand and ParseTokensAt turn that text
 * into a tree of single and list elements for the subclass's HandleCommand. The Get readers
 * resolve defines and quoting only when asked for typed parameters. Quote characters and
 * backslashes survive the first stage so that the tokenizer can see them, and values keep their
 * quotes until a reader unquotes them. Recursion in parsing and in define expansion is bounded by
 * a depth limit and an element budget.
 */
#include "framework/widgets/descriptor_parser.hpp"

#include "engine/helpers.hpp"
#include "engine/pak_wrappers.hpp"

#include <algorithm>

namespace Kest
{

std::unique_ptr<DataElement> SingleDataElement::Duplicate() const
{
    return std::make_unique<SingleDataElement>(mValue);
}

std::unique_ptr<DataElement> ListDataElement::Duplicate() const
{
    auto copy = std::make_unique<ListDataElement>();
    copy->Assign(*this);
    return copy;
}

void ListDataElement::Assign(const ListDataElement& other)
{
    // Without this guard, clearing mItems would destroy the very items about to be copied.
    if (&other == this)
        return;
    mItems.clear();
    mItems.reserve(other.mItems.size());
    for (const auto& item : other.mItems)
        mItems.push_back(item->Duplicate());
}

namespace
{

bool IsQuote(char c)
{
    return c == '\'' || c == '"';
}

// A quote character opens a value unless another kind is open, and closes a value of its own kind.
void ToggleQuote(char& quote, char c)
{
    if (quote == 0)
        quote = c;
    else if (quote == c)
        quote = 0;
}

bool IsSeparator(char c)
{
    // Commas and whitespace both split values, so "(1, 2)" and "(1 2)" give the same list. A
    // carriage return never gets this far.
    return c == ' ' || c == '\t' || c == '\n' || c == ',';
}

} // namespace

bool DescParser::LoadDescriptor(const std::string& fileName)
{
    // The error and line are reset before the open, so a file that fails to open leaves the error
    // empty.
    mLastError.clear();
    mCurrentLine = 0;
    PakFileHandle* file = PakFOpen(fileName.c_str(), "r");
    if (file == nullptr)
        return false;

    bool failed = false;
    int lineCounter = 0;
    mCurrentCommand.clear();
    // Each pass gathers one command. The inner loop ends at end of file or at an unquoted ";" when
    // the lowest option bit is set; without that bit, the whole file is one command.
    while (!failed && !PakFEof(file))
    {
        // This state resets per command, so a "#" after a ";" on the same line also starts a
        // comment.
        bool lineStart = true;
        bool comment = false;
        bool heldBackslash = false;
        char quote = 0;
        for (;;)
        {
            int read = PakFGetC(file);
            if (read < 0)
                break;
            char c = static_cast<char>(read);
            // Dropping carriage returns makes CRLF files read like LF files.
            if (c == '\r')
                continue;
            // Newlines are counted even inside comments and quotes so that later line numbers stay
            // right.
            if (c == '\n')
                ++lineCounter;
            if (comment)
            {
                if (c == '\n')
                {
                    comment = false;
                    lineStart = true;
                }
                continue;
            }
            // Indentation never reaches the command text, and "#" counts as a comment only as the
            // first non-blank character of a line.
            if (lineStart)
            {
                if (c == ' ' || c == '\t' || c == '\n')
                    continue;
                lineStart = false;
                if (c == '#')
                {
                    comment = true;
                    continue;
                }
            }
            // lineCounter holds the newlines already read, so a command whose first kept character
            // is on the third line gets 2 + 1 = 3.
            if (mCurrentCommand.empty())
                mCurrentLine = lineCounter + 1;
            if (heldBackslash)
            {
                // The escaped character cannot close the value.
                mCurrentCommand += '\\';
                mCurrentCommand += c;
                heldBackslash = false;
                // An escaped newline still starts a new line, so its indentation is skipped.
                if (c == '\n')
                    lineStart = true;
                continue;
            }
            // A newline is kept as a separator for the tokenizer and resets lineStart even inside
            // quotes. The indentation of a quoted value's next line is therefore dropped.
            if (c == '\n')
            {
                mCurrentCommand += c;
                lineStart = true;
                continue;
            }
            if (IsQuote(c))
            {
                ToggleQuote(quote, c);
                mCurrentCommand += c;
                continue;
            }
            // Outside quotes, a backslash goes through as an ordinary character at the end of this
            // loop, and the tokenizer still treats it as an escape.
            if (c == '\\' && quote != 0)
            {
                heldBackslash = true;
                continue;
            }
            if (c == ';' && quote == 0 && (mOptions & 1) != 0)
                break;
            mCurrentCommand += c;
        }
        // A backslash at end of file inside quotes has no character to pair with and is kept
        // alone.
        if (heldBackslash)
            mCurrentCommand += '\\';
        // Blank lines, comments and ";;" give empty commands, which are skipped. The first failing
        // command stops the outer loop.
        if (!mCurrentCommand.empty() && !ParseCommand(mCurrentCommand))
            failed = true;
        mCurrentCommand.clear();
    }
    mCurrentCommand.clear();
    mCurrentLine = 0;
    PakFClose(file);
    return !failed;
}

bool DescParser::ParseCommand(const std::string& text)
{
    ListDataElement list;
    std::size_t pos = 0;
    // readsList is false, so a stray ")" at the top level is an error.
    if (!ParseTokens(text, list, false, pos))
        return false;
    if (list.mItems.empty())
        return true;
    // The first item must be a word; "(a b) c" fails here.
    if (list.mItems.front()->mIsList)
        return Error("Missing Command");
    return HandleCommand(list);
}

bool DescParser::ParseTokens(const std::string& text, ListDataElement& list, bool readsList, std::size_t& pos)
{
    return ParseTokensAt(text, list, readsList, pos, 0);
}

bool DescParser::ParseTokensAt(const std::string& text, ListDataElement& list, bool readsList, std::size_t& pos,
                               int depth)
{
    SingleDataElement* building = nullptr; // the value being built; owned by list
    char quote = 0;
    // The first character after a separator or a list starts a new value in list. Later characters
    // append to it.
    auto add = [&](char c)
    {
        if (building == nullptr)
        {
            auto single = std::make_unique<SingleDataElement>();
            building = single.get();
            list.mItems.push_back(std::move(single));
        }
        building->mValue += c;
    };
    while (pos < text.size())
    {
        char c = text[pos++];
        // A backslash makes the next character literal even inside quotes and is itself dropped. A
        // trailing backslash with nothing after it vanishes.
        if (c == '\\')
        {
            if (pos < text.size())
                add(text[pos++]);
            continue;
        }
        // Quote characters stay in the value and do not end the word. For example, ab"c d" gives
        // one value ab"c d".
        if (IsQuote(c))
        {
            ToggleQuote(quote, c);
            add(c);
            continue;
        }
        if (quote != 0)
        {
            add(c);
            continue;
        }
        // Building is cleared, so runs of separators never create empty values.
        if (IsSeparator(c))
        {
            building = nullptr;
            continue;
        }
        if (c == ')')
        {
            // pos is already past the ")", so the outer call resumes behind the nested list.
            if (readsList)
                return true;
            return Error("Unexpected List End");
        }
        if (c == '(')
        {
            // A "(" glued to a word, as in "a(b)", is rejected.
            if (building != nullptr)
                return Error("Unexpected List Start");
            // The top level is depth 0, so 63 nested "(" parse and the 64th fails.
            if (depth + 1 >= kMaxListDepth)
                return Error("List Nesting Too Deep");
            auto nested = std::make_unique<ListDataElement>();
            // The reference is taken before the move. The element keeps its address inside the
            // vector.
            ListDataElement& inner = *nested;
            list.mItems.push_back(std::move(nested));
            if (!ParseTokensAt(text, inner, true, pos, depth + 1))
                return false;
            continue;
        }
        add(c);
    }
    // Quotes are checked before lists, so "(a 'b" reports the unterminated quote.
    if (quote == '\'')
        return Error("Unterminated Single Quotes");
    if (quote == '"')
        return Error("Unterminated Double Quotes");
    if (readsList)
        return Error("Unterminated List");
    return true;
}

bool DescParser::Error(const std::string& text)
{
    mLastError = text;
    return false;
}

const DataElement* DescParser::FindDefine(const std::string& name) const
{
    // Upper-casing on both store and lookup makes define names case-insensitive.
    auto found = mDefines.find(StringToUpper(name));
    return found == mDefines.end() ? nullptr : found->second.get();
}

void DescParser::SetDefine(const std::string& name, std::unique_ptr<DataElement> value)
{
    mDefines[StringToUpper(name)] = std::move(value);
}

bool DescParser::IsImmediate(const std::string& text)
{
    if (text.empty())
        return false;
    char c = text.front();
    // A lone "-" or "+" also counts as immediate.
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || IsQuote(c);
}

std::string DescParser::Unquote(const std::string& text)
{
    if (text.empty() || !IsQuote(text.front()))
        return text;
    char quote = text.front();
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // For example, 'it''s' gives it's: the first quote is dropped, the second of the doubled
        // pair is kept, and the final one is dropped. Quotes of the other kind are left alone.
        if (text[i] != quote || (i > 0 && text[i - 1] == quote))
            result += text[i];
    }
    return result;
}

std::string DescParser::DataToString(const DataElement& value)
{
    // Single values are shown as stored, quotes included.
    if (!value.mIsList)
        return static_cast<const SingleDataElement&>(value).mValue;
    std::string result = "(";
    const auto& items = static_cast<const ListDataElement&>(value).mItems;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            result += ", ";
        result += DataToString(*items[i]);
    }
    return result + ")";
}

bool DescParser::GetString(const DataElement& value, std::string& out)
{
    out.clear();
    if (value.mIsList)
        return false;
    const std::string& text = static_cast<const SingleDataElement&>(value).mValue;
    // A word naming a define yields the define's unquoted text. Any other word is returned
    // unquoted with no error, unlike in ExpandList. A define holding a list fails.
    if (const DataElement* define = FindDefine(text))
    {
        if (define->mIsList)
            return false;
        out = Unquote(static_cast<const SingleDataElement*>(define)->mValue);
        return true;
    }
    out = Unquote(text);
    return true;
}

bool DescParser::GetInt(const DataElement& value, int& out)
{
    // out stays 0 when the value is a list or a define of a list.
    out = 0;
    std::string text;
    if (!GetString(value, text))
        return false;
    return StringToInt(text, out);
}

bool DescParser::UnableToDereference(const std::string& name)
{
    return Error("Unable to Dereference \"" + name + "\"");
}

namespace
{

// Elements in a value and its nesting depth (a single value is depth 0).
void Measure(const DataElement& value, long long& count, int& depth)
{
    // For example, (a (b c)) counts the outer list, a, the inner list, b and c, giving 5. Its
    // depth is 2 because the inner list sits one level down and has depth 1.
    count = 1;
    depth = 0;
    if (!value.mIsList)
        return;
    for (const auto& item : static_cast<const ListDataElement&>(value).mItems)
    {
        long long itemCount = 0;
        int itemDepth = 0;
        Measure(*item, itemCount, itemDepth);
        count += itemCount;
        depth = std::max(depth, itemDepth + 1);
    }
}

} // namespace

bool DescParser::ExpandList(const ListDataElement& list, ListDataElement& out)
{
    // One budget is shared by the whole recursion, so the limit covers all nested lists together.
    long long budget = kMaxExpandedElements;
    return ExpandListAt(list, out, 1, budget);
}

bool DescParser::ExpandListAt(const ListDataElement& list, ListDataElement& out, int depth, long long& budget)
{
    // Output from an earlier call is discarded.
    out.mItems.clear();
    for (const auto& item : list.mItems)
    {
        if (item->mIsList)
        {
            auto expanded = std::make_unique<ListDataElement>();
            if (!ExpandListAt(static_cast<const ListDataElement&>(*item), *expanded, depth + 1, budget))
                return false;
            out.mItems.push_back(std::move(expanded));
            continue;
        }
        const std::string& text = static_cast<const SingleDataElement&>(*item).mValue;
        if (text.empty())
            continue;
        const DataElement* define = nullptr;
        // Quoted and immediate values pass as they are. Any other word must name a define, or the
        // whole expansion fails.
        if (!IsQuote(text.front()) && !IsImmediate(text))
        {
            define = FindDefine(text);
            if (define == nullptr)
                return UnableToDereference(text);
        }
        // Defines built from defines can grow without bound: a hostile file must not exhaust memory or the
        // stack.
        long long count = 1;
        int defineDepth = 0;
        if (define != nullptr)
            Measure(*define, count, defineDepth);
        // A plain item costs 1 and a define costs its full element count. The outer list is at
        // depth 1, so a define of depth 2 used there reaches 3.
        budget -= count;
        if (budget < 0 || depth + defineDepth >= kMaxListDepth)
            return Error("List Too Large");
        // A define's value is copied as stored and is not expanded again. Quoted items lose their
        // quotes, and immediates are copied unchanged.
        if (define != nullptr)
            out.mItems.push_back(define->Duplicate());
        else if (IsQuote(text.front()))
            out.mItems.push_back(std::make_unique<SingleDataElement>(Unquote(text)));
        else
            out.mItems.push_back(item->Duplicate());
    }
    return true;
}

bool DescParser::GetList(const DataElement& value, ListDataElement& out)
{
    if (value.mIsList)
        return ExpandList(static_cast<const ListDataElement&>(value), out);
    // A word that does not name a list define fails without setting an error, and a define's list
    // is copied without expansion.
    const DataElement* define = FindDefine(static_cast<const SingleDataElement&>(value).mValue);
    if (define == nullptr || !define->mIsList)
        return false;
    out.Assign(static_cast<const ListDataElement&>(*define));
    return true;
}

bool DescParser::GetStringList(const DataElement& value, std::vector<std::string>& out)
{
    out.clear();
    ListDataElement expanded;
    const ListDataElement* list = nullptr;
    if (value.mIsList)
    {
        // Inline lists are expanded, so quoted items come back unquoted and names are replaced.
        if (!ExpandList(static_cast<const ListDataElement&>(value), expanded))
            return false;
        list = &expanded;
    }
    else
    {
        const std::string& name = static_cast<const SingleDataElement&>(value).mValue;
        const DataElement* define = FindDefine(name);
        if (define == nullptr)
            return UnableToDereference(name);
        if (!define->mIsList)
            return false;
        // Items of a define's list are taken as stored, without unquoting or expansion.
        list = static_cast<const ListDataElement*>(define);
    }
    for (const auto& item : list->mItems)
    {
        // A nested list cannot become a string, so the whole result is discarded.
        if (item->mIsList)
        {
            out.clear();
            return false;
        }
        out.push_back(static_cast<const SingleDataElement&>(*item).mValue);
    }
    return true;
}

namespace
{

// Converts texts in order; the numbers before the first text that does not convert stay in out.
template <typename Number>
bool ConvertAll(const std::vector<std::string>& texts, std::vector<Number>& out, bool (*convert)(std::string, Number&))
{
    for (const std::string& text : texts)
    {
        Number number{};
        if (!convert(text, number))
            return false;
        out.push_back(number);
    }
    return true;
}

} // namespace

bool DescParser::GetIntList(const DataElement& value, std::vector<int>& out)
{
    out.clear();
    std::vector<std::string> texts;
    // The conversion runs only when every item is a plain text.
    return GetStringList(value, texts) && ConvertAll(texts, out, &StringToInt);
}

bool DescParser::GetDoubleList(const DataElement& value, std::vector<double>& out)
{
    out.clear();
    std::vector<std::string> texts;
    // This is the same path as GetIntList, with each text converted by StringToDouble.
    return GetStringList(value, texts) && ConvertAll(texts, out, &StringToDouble);
}

} // namespace Kest
