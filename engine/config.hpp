#pragma once
// Configuration objects: XML data files whose values are attributes addressed by a path of element names
// ending in the attribute name ("root/chain_match/bricks/fall_speed" is the attribute fall_speed of the
// element bricks inside chain_match inside root). ConfigNull answers every query with the caller's default;
// ConfigXML reads its file through a file system into a DOM, edits it and writes it back. Files are read
// and written only through EngineQ::FileSystemNull.
//
// A missing, short, undeclared or unreadable file gives a not-loaded object: getters return the defaults,
// edits do nothing. Text results point into the document and stay valid until it changes or the object
// is deleted. A modified ConfigXML saves itself to its own name when destroyed.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pugi
{
class xml_document;
struct xml_node_struct;
struct xml_attribute_struct;
} // namespace pugi

namespace EngineQ
{

class FileSystemNull;

class ConfigNull
{
public:
    // fileSystem is not owned and may be null; it must outlive the object (a modified ConfigXML writes
    // through it from its destructor).
    ConfigNull(std::string fileName, FileSystemNull* fileSystem);
    virtual ~ConfigNull();
    ConfigNull(const ConfigNull&) = delete;
    ConfigNull& operator=(const ConfigNull&) = delete;

    virtual bool SaveAs(const std::string& fileName);

    // Paths end in an attribute name; what stands before the last "/" names the element.
    virtual const char* GetStringDef(const std::string& path, const char* defaultText) const;
    virtual const char* GetString(const std::string& path) const;
    // Replaces the value of an existing attribute only; AddNode and AddAttribute create.
    virtual void SetString(const std::string& path, const char* text);
    // Numbers read like atol/atof: leading digits count, anything else reads as 0; a bool is the
    // number compared with 0, so "true" reads as false.
    virtual int GetIntDef(const std::string& path, int defaultValue) const;
    virtual int GetInt(const std::string& path) const;
    virtual void SetInt(const std::string& path, int value);
    virtual bool GetBoolDef(const std::string& path, bool defaultValue) const;
    virtual bool GetBool(const std::string& path) const;
    virtual void SetBool(const std::string& path, bool value);
    virtual float GetFloatDef(const std::string& path, float defaultValue) const;
    virtual float GetFloat(const std::string& path) const;
    virtual void SetFloat(const std::string& path, float value);

    virtual void AddNode(const std::string& parentPath, const std::string& name);
    virtual void RemoveNode(const std::string& path);
    // Empties the document; the way to build a new file (even when the file was missing).
    virtual void Clear();
    virtual void AddAttribute(const std::string& elementPath, const std::string& name);
    virtual void RemoveAttribute(const std::string& path);

    // The names of the element's child elements, in document order; none for a missing element. The element
    // is the one a path reaches (the first of each name). With a prefix, only the names that begin with it: a
    // reader after a few kinds of children pays nothing for thousands of others.
    [[nodiscard]] virtual std::vector<std::string> GetChildNames(const std::string& elementPath,
                                                                 const std::string& prefix = {}) const;
    // The attributes of the element a path reaches, names and values in document order; none for a missing
    // element. The element is looked for once, where a getter looks for it again for each attribute.
    [[nodiscard]] virtual std::vector<std::pair<std::string, std::string>>
    GetAttributes(const std::string& elementPath) const;

    // Depth-first walk over the elements in document order.
    virtual void RewindNodes();
    virtual bool NextNode();
    virtual const char* GetNodeName() const;
    // "root/items/item" for the element under the walk; "" when the walk stands on none.
    virtual const char* GetNodePath();
    // Walk over the attributes of the element under the node walk; NextNode restarts it.
    virtual void RewindAttributes();
    virtual bool NextAttribute();
    virtual const char* GetAttributeName() const;
    virtual const char* GetAttributeString() const;
    virtual int GetAttributeInt() const;
    virtual bool GetAttributeBool() const;
    virtual float GetAttributeFloat() const;

    [[nodiscard]] bool IsLoaded() const { return mLoaded; }
    // Why a file that exists was not taken in whole ("Start-end tags mismatch at offset 812", "the file is
    // empty", "a second document element <root> after the first at offset 900", "it is a named pipe, not a
    // file"); empty when it was, and for a missing file. Whole is the rule of ParseWholeDocument. A loaded object with
    // a reason holds what was parsed before the fault (of a file with more than one document element, the first).
    [[nodiscard]] const std::string& GetReadError() const { return mReadError; }
    [[nodiscard]] bool IsModified() const { return mModified; }
    [[nodiscard]] const std::string& GetFileName() const { return mFileName; }
    // SaveAs to the object's own file name.
    bool Save();
    // Forgets the changes not yet saved: deleting the object then writes nothing (after a failed Save, so
    // the destructor does not try again behind the caller's back).
    void DiscardChanges() { mModified = false; }
    // The caller has kept the file as it was read elsewhere: saving over a file that was not taken whole then
    // keeps no "<name>.bak" beside it, which would be a second copy of the same bytes.
    virtual void OriginalKeptElsewhere() {}

protected:
    bool mLoaded = false;
    std::string mFileName;
    FileSystemNull* mFileSystem = nullptr; // not owned
    bool mModified = false;
    std::string mReadError;
};

// Parses size bytes into document and says whether they are whole, the one rule every reader of XML files
// asks: parsed to their end (no parse error, and no zero byte anywhere, at which the parser would have
// stopped), one document element or none, and nothing beside it but blanks, comments, processing
// instructions and the declaration. Empty when whole; else the reason, with its offset. Whatever stands
// beside the first document element (a second one, text) is removed, so the document holds that element
// alone, or what was parsed of it before the fault.
[[nodiscard]] std::string ParseWholeDocument(pugi::xml_document& document, const char* bytes, std::size_t size);

class ConfigXML : public ConfigNull
{
public:
    // Reads the file at once; see IsLoaded for the outcome.
    ConfigXML(std::string fileName, FileSystemNull* fileSystem);
    // Takes bytes the caller read from the file of that name as its content, by the same rules and with the same
    // reasons as a read of its own, and never reads the file (a reader that must look at the bytes itself reads
    // the file once). Without a file system nothing is taken, as a read would take nothing.
    ConfigXML(std::string fileName, FileSystemNull* fileSystem, std::string_view bytes);
    ~ConfigXML() override;

    // The saved form: UTF-8 byte-order mark, declaration, two-blank indent, "\r\n" line ends, no line end
    // after the last tag, only ASCII (other characters as decimal character references). A file that
    // existed but could not be taken in whole is first kept as "<name>.bak" before being saved over.
    bool SaveAs(const std::string& fileName) override;

    const char* GetStringDef(const std::string& path, const char* defaultText) const override;
    const char* GetString(const std::string& path) const override;
    void SetString(const std::string& path, const char* text) override;
    int GetIntDef(const std::string& path, int defaultValue) const override;
    int GetInt(const std::string& path) const override;
    void SetInt(const std::string& path, int value) override;
    bool GetBoolDef(const std::string& path, bool defaultValue) const override;
    bool GetBool(const std::string& path) const override;
    void SetBool(const std::string& path, bool value) override;
    float GetFloatDef(const std::string& path, float defaultValue) const override;
    float GetFloat(const std::string& path) const override;
    void SetFloat(const std::string& path, float value) override;

    void AddNode(const std::string& parentPath, const std::string& name) override;
    void RemoveNode(const std::string& path) override;
    void Clear() override;
    void AddAttribute(const std::string& elementPath, const std::string& name) override;
    void RemoveAttribute(const std::string& path) override;
    [[nodiscard]] std::vector<std::string> GetChildNames(const std::string& elementPath,
                                                         const std::string& prefix = {}) const override;
    [[nodiscard]] std::vector<std::pair<std::string, std::string>>
    GetAttributes(const std::string& elementPath) const override;
    void OriginalKeptElsewhere() override { mKeepOriginal = false; }

    void RewindNodes() override;
    bool NextNode() override;
    const char* GetNodeName() const override;
    const char* GetNodePath() override;
    void RewindAttributes() override;
    bool NextAttribute() override;
    const char* GetAttributeName() const override;
    const char* GetAttributeString() const override;
    int GetAttributeInt() const override;
    bool GetAttributeBool() const override;
    float GetAttributeFloat() const override;

protected:
    // What differs for a library that keeps its own log and its own saved form over the same reading
    // rules: where the object's messages go, and the saved line ends.
    struct Dialect
    {
        void (*report)(const std::string& message);
        // true: "\r\n" and no line end after the last tag; false: "\n" after every line, as printed.
        bool crlf;
    };
    ConfigXML(std::string fileName, FileSystemNull* fileSystem, const Dialect& dialect);

private:
    void Read();
    // The rules of a read over the file's bytes (size of them, not counting a terminating zero).
    void Parse(const char* bytes, std::size_t size);
    // Element at an element path; null when none has a name there (the empty path finds none).
    pugi::xml_node_struct* FindElement(const std::string& elementPath) const;
    // Copies the file as it stands now to "<name>.bak"; true when there was nothing to keep or the copy
    // was written.
    bool KeepOriginal(const std::string& fileName);
    void EndWalks();

    std::unique_ptr<pugi::xml_document> mDocument;
    bool mNodeRestart = true;
    pugi::xml_node_struct* mNodeCursor = nullptr; // inside mDocument; null when the walk stands on nothing
    std::string mNodePath;
    bool mAttributeRestart = false;
    pugi::xml_attribute_struct* mAttributeCursor = nullptr; // null before the first or past the last
    // The file existed but was not taken in whole (unreadable, short, undeclared or badly formed), so
    // saving over it would lose what the document missed: it is copied to "<name>.bak" first.
    bool mKeepOriginal = false;
    Dialect mDialect;
};

} // namespace EngineQ

// The class follows the name: "*.xml" or "*.XML" (exactly these cases) gives a ConfigXML; another
// extension a ConfigNull keeping the name; no file system or no 3-letter extension an unnamed ConfigNull
// (with no file system, on the current one).
[[nodiscard]] std::unique_ptr<EngineQ::ConfigNull> CreateConfigWithFileSystem(const std::string& fileName,
                                                                              EngineQ::FileSystemNull* fileSystem);
// CreateConfigWithFileSystem on the current file system.
[[nodiscard]] std::unique_ptr<EngineQ::ConfigNull> CreateConfig(const std::string& fileName);
// The same class choice over bytes the caller read from the file of that name (see ConfigXML): the file is not
// read again.
[[nodiscard]] std::unique_ptr<EngineQ::ConfigNull> CreateConfigFromBytes(const std::string& fileName,
                                                                         std::string_view bytes);
