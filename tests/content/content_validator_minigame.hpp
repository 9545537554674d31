#pragma once
// The content check's rules for the levels of the mini-game modes (class types 5 to 11): the frame's keys,
// cell maps, NPCs, exit and splines. Lines come in the content check's form, "<file>: <key>: <what is wrong>".

#include <functional>
#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// Reads the maps and splines the level names as files from the current folder (the program folder), the
// splines through the current file system. common may be null (its rules are then skipped).
//  - the cell pitch (common kern_w, kern_h; composition its own pair in the level) is above 0;
//  - a board mode has a board of at least one cell and every map it reads is a picture of the board's size;
//  - the exit (a cell on the board for jam, else a screen point) and the single NPC's place lie on the
//    1024 x 768 screen, and the exit has a picture;
//  - the NPC-list modes have at least one record (turn catch: up to its catch index), each of a kind the
//    common file defines, standing on the screen;
//  - every spline the level names (exit walk, NPC paths) is at least a pixel long and runs on the screen.
// What is wrong with the spline file: no length (under a pixel: a missing file or fewer than two different
// points) or a point off the 1024 x 768 screen (sampled along its length); empty when nothing is.
[[nodiscard]] std::string SplineFault(const std::string& name);

[[nodiscard]] std::vector<std::string> CheckMinigameLevel(const EngineQ::ConfigNull& level,
                                                          const EngineQ::ConfigNull* common, const std::string& file);

// The first level of a mini-game mode says what to do as soon as its board is in place: one of its rules opens
// a dialog as play starts (type 0 within the first second, or type 2 on the hero, param_0 0, at the hero's own
// place, which it reaches as its walk in ends), and that dialog (the common file's list first, as the field
// finds it) shows a window (no autoskip) with a speaker of the common file's list and a text the registry
// holds (hasText answers for a text key). Lines name the file the fault is in.
[[nodiscard]] std::vector<std::string> CheckOpeningDialog(const EngineQ::ConfigNull& level,
                                                          const EngineQ::ConfigNull& common,
                                                          const std::function<bool(const std::string&)>& hasText,
                                                          const std::string& file);

} // namespace ContentCheck
