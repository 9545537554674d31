#pragma once
// The content check's rules for the level editor's map pages, which write a level's cell maps (and, for some
// kinds, other files) to the names its keys hold: every such key must be there and name a file the page may
// write, no two keys may name one file (a save from one level's page would rewrite another level's map), and
// a chain level must hold every key its page writes, the walk-path element included, since the page only
// changes what a file already has. Lines come in the content check's form, "<file>: <key>: <what is wrong>".

#include <string>
#include <utility>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// The keys naming files the map page of a class type writes; empty for a type without a page.
[[nodiscard]] std::vector<std::string> MapPageFileKeys(int class_type);

// One level: its page's file keys present and allowed; for a chain level also the character 0's walk-path
// element and the centre and character cell keys the page writes.
[[nodiscard]] std::vector<std::string> CheckMapPageLevel(const EngineQ::ConfigNull& level, const std::string& file);

// Every level (file name, configuration): no file named by two map-page keys, within one level or across.
// Names are compared as the file system finds them, "\" as "/" and without case.
[[nodiscard]] std::vector<std::string>
CheckSharedMapFiles(const std::vector<std::pair<std::string, const EngineQ::ConfigNull*>>& levels);

} // namespace ContentCheck
