/*
 * Table test of CheckPathMarks. Each case starts from a valid two-system mark set and changes one
 * piece of it. It then writes the collection, both system files and a common.xml, and compares the
 * returned lines exactly, order included. The good and key-less cases expect no line; every other
 * case expects exactly one.
 */
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "tests/content/content_validator_npc.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// A path-mark collection of two systems as the board drives it; each case changes one thing of it.
struct Marks
{
    // The raw string keeps the attribute's quotes. The no-marks case empties it, which leaves
    // target_fx with no attribute at all.
    std::string key = R"(target_fx_ps="marks.col")";
    std::string collection = "[Collection]\nQty=2\nSystem0=glow.ps\nSystem1=arrow.ps\n";
    std::string glow = "[Program0]\nclassName_=EmitterSingle\n[Program1]\nclassName_=AffectorReset\n";
    // Program3 is the rotator and ParticleSystemCommon sets matrixTransform_ 1, so both system-1
    // rules pass by default.
    std::string arrow = "[ParticleSystemCommon]\nmatrixTransform_=1\n"
                        "[Program0]\nclassName_=EmitterSingle\n[Program1]\nclassName_=AffectorReset\n"
                        "[Program2]\nclassName_=AffectorScale\n[Program3]\nclassName_=AffectorRotator\n";
};

std::vector<std::string> Check(const Marks& marks)
{
    // The file system is created only on the first call, and later cases reuse it. Every call
    // rewrites all four files, so no case's change leaks into the next.
    if (GetFileSystem() == nullptr)
        CreateFileSystem(1);
    TestSupport::WriteFile("marks.col", marks.collection);
    // The glow always gets a ParticleSystemCommon section in front. Replacing the glow's programs
    // therefore never leaves the file without sections, which would report it as missing or empty
    // instead of a wrong class.
    TestSupport::WriteFile("glow.ps", "[ParticleSystemCommon]\nmaxParticles_=4\n" + marks.glow);
    TestSupport::WriteFile("arrow.ps", marks.arrow);
    TestSupport::WriteFile("common.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><chain_match><target_fx " +
                                             marks.key + "/></chain_match></root>\n");
    const EngineQ::ConfigXML common("common.xml", GetFileSystem());
    return ContentCheck::CheckPathMarks(common, "common.xml");
}

TEST(PathMarksContentCheck, TheProgramsSetByIndexMustBeThere)
{
    struct Case
    {
        const char* name;
        // The case lambdas capture nothing, so they convert to this plain function pointer.
        void (*change)(Marks&);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"good marks", [](Marks&) {}, {}},
        {"no marks at all", [](Marks& m) { m.key = ""; }, {}},
        {"one system",
         [](Marks& m) { m.collection = "[Collection]\nQty=1\nSystem0=glow.ps\n"; },
         {"common.xml: root/chain_match/target_fx/target_fx_ps: marks.col holds 1 systems; the path marks set "
          "parameters of systems 0 and 1"}},
        {"a missing collection",
         [](Marks& m) { m.key = R"(target_fx_ps="gone.col")"; },
         {"common.xml: root/chain_match/target_fx/target_fx_ps: gone.col holds 0 systems; the path marks set "
          "parameters of systems 0 and 1"}},
        {"the glow starts with a shine generator",
         [](Marks& m) { m.glow = "[Program0]\nclassName_=ProgramSTShines\n"; },
         {"glow.ps: Program0: ProgramSTShines, not EmitterSingle: the path marks set its parameters by index"}},
        // Programs 2 and 3 swapped: the angle would land on the scale.
        {"the rotator one place early",
         [](Marks& m)
         {
             // The check compares only Program3's class, so the rotator at position 2 shows up as
             // AffectorScale found at 3.
             m.arrow = "[ParticleSystemCommon]\nmatrixTransform_=1\n[Program0]\nclassName_=EmitterSingle\n"
                       "[Program1]\nclassName_=AffectorReset\n[Program2]\nclassName_=AffectorRotator\n"
                       "[Program3]\nclassName_=AffectorScale\n";
         },
         {"arrow.ps: Program3: AffectorScale, not AffectorRotator: the path marks set its parameters by index"}},
        {"an arrow that does not turn",
         [](Marks& m) { m.arrow.replace(m.arrow.find("matrixTransform_=1"), 18, "matrixTransform_=0"); },
         {"arrow.ps: ParticleSystemCommon/matrixTransform_: not 1: the mark's rotator cannot turn it"}},
        {"the arrow's file missing",
         [](Marks& m) { m.collection = "[Collection]\nQty=2\nSystem0=glow.ps\nSystem1=nowhere.ps\n"; },
         {"marks.col: Collection/System1: nowhere.ps is missing or empty"}},
    };
    for (const Case& c : cases)
    {
        Marks marks;
        c.change(marks);
        // The case name is streamed so a failure shows which row broke.
        EXPECT_EQ(Check(marks), c.expected) << c.name;
    }
}

} // namespace
