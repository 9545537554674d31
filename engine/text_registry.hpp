#pragma once
// Texts shown to the player, looked up by ID key ("ID_TXT_CHEATS"). Read from configuration files
// ("content/text.xml"): every element below the top element is one text, its name the key and its
// attribute "text" the text, kept as the file's UTF-8 bytes with entity references decoded.

#include <deque>
#include <string>

namespace EngineQ
{
class FileSystemNull;
}

class TextRegistry
{
public:
    TextRegistry();
    ~TextRegistry();
    TextRegistry(const TextRegistry&) = delete;
    TextRegistry& operator=(const TextRegistry&) = delete;

    // Appends the texts of a file read through the current file system; a file that does not load adds
    // nothing and says nothing. A file that parses only in part adds the texts before the fault.
    void Load(const std::string& fileName);
    // Load through the given file system (not owned).
    void LoadWithFileSystem(const std::string& fileName, EngineQ::FileSystemNull* fileSystem);
    // The text of the first entry with exactly this key; "" (never null) for a key without entry. Points
    // into the registry and stays valid until Clear or destruction (Load keeps earlier entries in place).
    [[nodiscard]] const char* GetText(const std::string& key) const;
    // Why the file of the last Load was not taken in whole (its parse error, "the file is empty"); empty when
    // it was, and when it is missing. A caller that must have every text refuses a file with a reason.
    [[nodiscard]] const std::string& GetLoadError() const { return mLoadError; }
    void Clear();

private:
    struct TextEntry
    {
        std::string key;
        std::string text;
    };

    [[nodiscard]] const TextEntry* FindTextEntry(const std::string& key) const;

    // In reading order; keys may repeat and the first one wins. A deque so that appending never moves
    // the texts that GetText handed out.
    std::deque<TextEntry> mEntries;
    std::string mFallbackText; // always empty
    std::string mLoadError;
};
