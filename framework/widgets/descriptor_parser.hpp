#pragma once
// Reader of the small command language of font descriptor files. A file is a sequence of commands ended by
// ";"; a command is a word followed by parameters, each a word, a quoted string ('...' or "...") or a
// parenthesised list of such values. "#" as the first non-blank character of a line starts a comment to the
// end of that line. Any value may be given a name with a define and used by that name later.
//
// The parser cuts the file into commands, splits each into a tree of data elements and hands it to its
// subclass, which knows the command words. Every problem goes through Error() once and fails the operation
// that met it; the load stops at the first failed command. Nothing here knows about fonts.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kest
{

// One parameter value: a single text or a list of values.
class DataElement
{
public:
    explicit DataElement(bool isList) : mIsList(isList) {}
    virtual ~DataElement() = default;
    DataElement(const DataElement&) = delete;
    DataElement& operator=(const DataElement&) = delete;

    // A deep copy.
    [[nodiscard]] virtual std::unique_ptr<DataElement> Duplicate() const = 0;

    const bool mIsList;
};

class SingleDataElement : public DataElement
{
public:
    explicit SingleDataElement(std::string value = {}) : DataElement(false), mValue(std::move(value)) {}
    [[nodiscard]] std::unique_ptr<DataElement> Duplicate() const override;

    // Still holds the quote characters of a quoted value until a reader unquotes it.
    std::string mValue;
};

class ListDataElement : public DataElement
{
public:
    ListDataElement() : DataElement(true) {}
    [[nodiscard]] std::unique_ptr<DataElement> Duplicate() const override;
    // Replaces every item by a duplicate of the other's items.
    void Assign(const ListDataElement& other);

    std::vector<std::unique_ptr<DataElement>> mItems;
};

class DescParser
{
public:
    DescParser() = default;
    virtual ~DescParser() = default;
    DescParser(const DescParser&) = delete;
    DescParser& operator=(const DescParser&) = delete;

    // Reads and runs the whole file through the pack-aware file wrappers. True when the file opened and
    // every command succeeded.
    bool LoadDescriptor(const std::string& fileName);
    // Tokenizes one command and hands it to HandleCommand; an empty command does nothing.
    bool ParseCommand(const std::string& text);
    // Adds to list the values of text from pos on; readsList tells that a ")" ends this call. pos is shared
    // with nested calls, so after a nested list the caller goes on behind its ")".
    bool ParseTokens(const std::string& text, ListDataElement& list, bool readsList, std::size_t& pos);

    // Stores the text as the last error and gives false; subclasses report it their own way.
    virtual bool Error(const std::string& text);
    // The define of that name (any case), or null.
    [[nodiscard]] virtual const DataElement* FindDefine(const std::string& name) const;
    // Item 0 is the command word, the rest its parameters.
    virtual bool HandleCommand(ListDataElement& list) = 0;

    // Starts with a digit, "-", "+" or a quote character: a value written in place, not a define's name.
    [[nodiscard]] static bool IsImmediate(const std::string& text);
    // Removes the quote character a text begins with, except where it directly follows another one (so a
    // doubled quote gives one). A text not beginning with a quote comes back unchanged.
    [[nodiscard]] static std::string Unquote(const std::string& text);
    // A single value's stored text, or "(a, b, ...)" for a list.
    [[nodiscard]] static std::string DataToString(const DataElement& value);

    // Typed readers of one parameter. Each empties its output first; defines are resolved by name.
    bool GetString(const DataElement& value, std::string& out);
    bool GetInt(const DataElement& value, int& out);
    // Unquotes quoted items and replaces define names by copies of their values, recursively.
    bool ExpandList(const ListDataElement& list, ListDataElement& out);
    bool GetList(const DataElement& value, ListDataElement& out);
    bool GetStringList(const DataElement& value, std::vector<std::string>& out);
    // The numbers converted before a text that does not convert stay in out.
    bool GetIntList(const DataElement& value, std::vector<int>& out);
    bool GetDoubleList(const DataElement& value, std::vector<double>& out);

    [[nodiscard]] const std::string& GetLastError() const { return mLastError; }
    [[nodiscard]] int GetCurrentLine() const { return mCurrentLine; }

    // Lists nested deeper than this fail to parse, so hostile text cannot exhaust the stack.
    static constexpr int kMaxListDepth = 64;
    // Expanding one list yields at most this many elements ("List Too Large" beyond).
    static constexpr long long kMaxExpandedElements = 1LL << 20;

protected:
    // Replaces any define of that name (upper-cased), destroying its old value.
    void SetDefine(const std::string& name, std::unique_ptr<DataElement> value);

    int mOptions = 1; // bit 1: a ";" outside quotes ends a command
    std::string mLastError;
    int mCurrentLine = 0;        // 1-based line of the command being read; 0 outside a file
    std::string mCurrentCommand; // text of the command being collected or run; empty outside a file
    std::map<std::string, std::unique_ptr<DataElement>> mDefines; // upper-cased names

private:
    bool ExpandListAt(const ListDataElement& list, ListDataElement& out, int depth, long long& budget);
    bool ParseTokensAt(const std::string& text, ListDataElement& list, bool readsList, std::size_t& pos, int depth);
    bool UnableToDereference(const std::string& name);
};

} // namespace Kest
