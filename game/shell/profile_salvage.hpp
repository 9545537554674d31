#pragma once
// Reading what can be read of a player file that is not whole. The file is a flat list of elements with
// attributes (root, user_<n> records, local_scores), so each element's start tag can be read on its own, and
// inside one every attribute that is well-formed: a broken byte costs the attribute it sits in, and the
// reading picks up again at the next attribute that stands whole, in the same record or the next. Bytes
// that no element or attribute could be read from are noted by offset, for the log.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct salvaged_element
{
    std::string name;
    std::size_t offset = 0; // of the element's name in the bytes
    // The well-formed attributes in file order, references resolved as the parser resolves them.
    std::vector<std::pair<std::string, std::string>> attributes;
    // Where the start tag held something that is not an attribute, or ended before its "/>" or ">": the first
    // most_damage_noted places, and how many there are in all.
    std::vector<std::size_t> damage;
    std::size_t damage_count = 0;
    static constexpr std::size_t most_damage_noted = 10;

    void note_damage(std::size_t at);

    // The first attribute of that name; null when none was read.
    [[nodiscard]] const char* find(const std::string& attribute) const;
};

// Every element start in bytes, in file order, whatever stands around it: a second document, text, zero
// bytes, a tag cut short. An element whose "<" was broken still counts when its name begins a user_ record.
// The time taken grows with the size of the bytes, never faster.
[[nodiscard]] std::vector<salvaged_element> salvage_elements(const std::string& bytes);
// The same, each element handed to take as it is read, for a reader that keeps only the few it needs: a file
// of millions of elements then costs no more memory than the one being read.
void salvage_elements(const std::string& bytes, const std::function<void(salvaged_element&&)>& take);
