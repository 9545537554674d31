/*
 * Table test of the chain script check. Each case builds a level file from rule attributes and
 * flag attributes and writes it beside a fixed common file. The returned lines must then equal the
 * expected ones exactly and in order.
 */
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "tests/content/content_validator_events.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// A 6 x 12 level with the rules and flags given, over a common file of 32 tutorial events.
std::vector<std::string> Check(const std::vector<std::string>& rules, const std::string& flags)
{
    // The file system is created only when none exists yet, so repeated calls share one.
    if (GetFileSystem() == nullptr)
        CreateFileSystem(1);
    std::string list = "<activates qty=\"" + std::to_string(rules.size()) + "\">";
    // Each rule becomes an element acti_<i> under activates, which gives the names and the qty
    // that the check reads.
    for (std::size_t i = 0; i < rules.size(); ++i)
        list += "<acti_" + std::to_string(i) + " dial_id=\"5\" " + rules[i] + "/>";
    // The board is 6 x 12, and every flag becomes an attribute of the single tutorial_flags
    // element.
    TestSupport::WriteFile("level.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"3\">"
                                        "<chain_match width=\"6\" height=\"12\"><dialogs qty=\"0\">" +
                                            list + "</activates></dialogs></chain_match><tutorial_flags " + flags +
                                            "/></root>\n");
    // An event_qty of 32 makes t32 the first flag that names no event.
    TestSupport::WriteFile("common.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><tutorial "
                                         "m_tutor_group=\"25\" event_qty=\"32\"/></root>\n");
    const EngineQ::ConfigXML level("level.xml", GetFileSystem());
    const EngineQ::ConfigXML common("common.xml", GetFileSystem());
    return ContentCheck::CheckChainScript(level, &common, "level.xml");
}

} // namespace

TEST(ChainScriptCheck, RuleCellsOnTheBoardKnownTypesAndFlagsInTheTable)
{
    // The good case ignores the type 0 rule's off-board parameters, because type 0 waits on no
    // cell. Its t31 is the last event of 32, and its t40 lies beyond the table but is 0, so no
    // line is expected.
    const struct
    {
        const char* name;
        std::vector<std::string> rules;
        std::string flags;
        std::vector<std::string> expected;
    } cases[] = {
        {"good rules and flags",
         {R"(type="5" param_1="0" param_2="0")", R"(type="2" param_1="5" param_2="11")",
          R"(type="0" param_1="40" param_2="-3")"},
         R"(t9="1" t31="1" t40="0")",
         {}},
        {"type 4 right of the board",
         {R"(type="4" param_1="6" param_2="3")"},
         "",
         {"level.xml: root/chain_match/dialogs/activates/acti_0/param_1, param_2: cell 6,3 is off the board: no "
          "character ever stands there"}},
        {"type 5 above the board",
         {R"(type="5" param_1="1" param_2="-1")"},
         "",
         {"level.xml: root/chain_match/dialogs/activates/acti_0/param_1, param_2: cell 1,-1 is off the board: no "
          "character ever stands there"}},
        {"unknown type",
         {R"(type="6")"},
         "",
         {"level.xml: root/chain_match/dialogs/activates/acti_0/type: 6 is no rule type (0..5): the rule never "
          "fires"}},
        {"flag beyond the table",
         {},
         R"(t32="1")",
         {"level.xml: root/tutorial_flags/t32: names no event of the tutorial table (32 events)"}},
    };
    for (const auto& c : cases)
    {
        // The case's name labels any failing expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Check(c.rules, c.flags), c.expected);
    }
}
