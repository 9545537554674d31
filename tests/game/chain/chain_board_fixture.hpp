#pragma once
// A chain field on a board the test lays out: the field is built from a small level and common file, and
// whatever the loading has not set up (cells, kinds, objects, characters, bonuses) is filled in here with the
// values a level would give. Geometry: kern 64 x 56 on the 1024 x 768 screen, the board centred.

#include "game/chain/game_field_chain.hpp"
#include "tests/game/field/field_test_support.hpp"

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

// The field, with the wave call recorded: the board as the wave found it, and whether sound was blocked.
class RecordingChainField : public game_field_chain
{
public:
    using game_field_chain::game_field_chain;
    void start_board_wave(bool show_fx, bool forced) override
    {
        wave_calls.push_back(std::string(show_fx ? "fx" : "quiet") + (forced ? " forced" : ""));
        if (on_wave)
            on_wave(*this);
    }

    std::vector<std::string> wave_calls;
    std::function<void(RecordingChainField&)> on_wave;
};

class ChainBoardTest : public FieldTest
{
protected:
    void TearDown() override
    {
        mChain.reset();
        FieldTest::TearDown();
    }

    // A board of width x height cells of kind 2, every cell full size and on screen.
    RecordingChainField& BuildBoard(int width, int height, int kinds = 6)
    {
        WriteLevel("m_class_type=\"3\"", "<chain_match width=\"" + std::to_string(width) + "\" height=\"" +
                                             std::to_string(height) + "\" center_sx=\"" + std::to_string(-width * 48) +
                                             "\" center_sy=\"" + std::to_string(-height * 14) + "\"/>");
        WriteCommon("", "<chain_match kern_w=\"64\" kern_h=\"56\"><bricks qty=\"" + std::to_string(kinds) +
                            "\"/></chain_match>");
        mChain.reset();
        mLevel.open("level.xml");
        mCommon.open("common.xml");
        mChain = std::make_unique<RecordingChainField>(nullptr, &mLevel, &mCommon, false, &mHost);
        RecordingChainField& field = *mChain;
        if (field.cells == nullptr)
        {
            field.width = width;
            field.height = height;
            field.col_step = 96.0f;
            field.row_step = 28.0f;
            field.center_sx = static_cast<float>(-width * 48);
            field.center_sy = static_cast<float>(-height * 14);
            field.cells = NewArray<brick_cm>();
            for (int i = 0; i < width * height; ++i)
            {
                brick_cm cell;
                cell.path = new_int_list();
                cell.npc_action_stages = new_int_list();
                cell.npc_paths = new_int_list_list();
                g_array_append(*field.cells, cell);
            }
            field.update_cell_positions();
        }
        if (field.brick_kinds == nullptr)
        {
            field.brick_kinds = NewArray<brick_info_cm>();
            for (int k = 0; k < kinds; ++k)
                g_array_append(*field.brick_kinds, brick_info_cm{});
        }
        for (int i = 0; i < field.cells->count; ++i)
            field.cells->data[i].kind = 2;
        return field;
    }

    // Bonus kinds by type code; the field's table is replaced.
    void SetBonuses(const std::vector<bonus_cm>& bonuses)
    {
        if (mChain->bonuses == nullptr)
            mChain->bonuses = NewArray<bonus_cm>();
        mChain->bonuses->count = 0;
        for (const bonus_cm& bonus : bonuses)
            g_array_append(*mChain->bonuses, bonus);
    }

    [[nodiscard]] brick_cm& Cell(int x, int y) { return mChain->cells->data[x + mChain->width * y]; }

    // The hint chains as lists of numbers, in list order.
    [[nodiscard]] std::vector<std::vector<int>> HintChains() const
    {
        std::vector<std::vector<int>> chains;
        for (const auto* node = mChain->hint_chains.head; node != nullptr; node = node->next)
            chains.emplace_back(node->value->data, node->value->data + node->value->count);
        return chains;
    }

    template <typename T> static kx::g_array<T>* NewArray()
    {
        return new (counted_malloc(sizeof(kx::g_array<T>))) kx::g_array<T>();
    }

    std::unique_ptr<RecordingChainField> mChain;
};
