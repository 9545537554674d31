#pragma once
// The reader of the particle files (".ps", ".col" and the precache list): "[Section]" headers and
// "key=value" lines, kept in file order with duplicates. The syntax is whatever the byte-level rules in
// Parse make of it, and the shipped files rely on those rules as they are:
// - blanks are ordinary characters, so "a = 1" defines the key "a " with the value " 1";
// - there are no comments: a line without "=" or "]" stays in the token and becomes the front of the next
//   key or section name (";fire" before "count=3" defines ";firecount");
// - a value is stored only when a line end follows it, so a last line without one has an empty value;
// - lookups take the first section of a name and, inside it only, the first pair of a key.

#include <string>
#include <vector>

namespace ParticleQ
{

class ParticleIniFile
{
public:
    struct Pair
    {
        std::string key;
        std::string value;
    };
    struct Section
    {
        std::string name;
        std::vector<Pair> pairs;
    };

    // Replaces the contents with the file's, read whole through the current file system. A file that cannot
    // be opened, is empty or reads short leaves no sections; one that exists but cannot be read whole is
    // also logged.
    void Load(const std::string& fileName);
    // Replaces the contents with those of the text.
    void Parse(const std::string& text);
    void Clear() { sections.clear(); }

    // The value text, or null when either name is null, no section has the name or the first section of that
    // name has no such key. Valid until the contents change.
    [[nodiscard]] const char* GetValue(const char* section, const char* key) const;
    // The value read as the C library reads a decimal long or a double; the default when the key is missing.
    [[nodiscard]] int GetInt(const char* section, const char* key, int defaultValue) const;
    [[nodiscard]] float GetFloat(const char* section, const char* key, float defaultValue) const;
    // An integer other than 0.
    [[nodiscard]] bool GetBool(const char* section, const char* key, bool defaultValue) const;

    // A list length ("Qty", "program_.size()"): 0 when missing or negative; a count past kMaxListCount is
    // damaged data, logged and cut, so that a bad number cannot keep a loader looping for minutes.
    [[nodiscard]] int GetCount(const char* section, const char* key) const;

    [[nodiscard]] const std::vector<Section>& GetSections() const { return sections; }

    static constexpr int kMaxListCount = 4096;

private:
    std::vector<Section> sections;
};

// Text to number as the particle files write them ("%i", "%0.9f"): leading blanks and a sign accepted,
// the first character that does not fit ends the number, no digits give 0. Integers past the int range
// are clamped to it; floats past the float range saturate.
[[nodiscard]] int ParticleTextToInt(const char* text);
[[nodiscard]] float ParticleTextToFloat(const char* text);

} // namespace ParticleQ
