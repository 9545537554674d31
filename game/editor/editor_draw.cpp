// The table page: a white screen, the values of the visible cells over the selected and hovered column and
// row bands, the grey grid and translucent row tints over them, then captions, the header of level numbers
// and the frame. Drawing also finds the cell under the mouse that the next click acts on.

#include "framework/graphics/graphics.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/editor/editor.hpp"
#include "game/editor/editor_map.hpp"
#include "game/shell/app.hpp"
#include "game/shell/game.hpp"

#include <algorithm>

void Editor::Draw(Kest::Graphics* g)
{
    // Without a screen, gui or font nothing is drawn, and the hover cell keeps whatever the last
    // drawn frame found.
    if (Screen() == nullptr || Gui() == nullptr || m_font == nullptr)
        return;
    // Only the page of the open group is drawn; any other group draws nothing here.
    if (CurrentGroup() == table_group)
        DrawTable(g);
    else if (CurrentGroup() == map_group)
        m_map->MapDraw(g);
}

void Editor::DrawTable(Kest::Graphics* g)
{
    using Kest::Color;
    // Without an application the 1024 x 768 logical screen is assumed.
    const int sw = m_app != nullptr ? m_app->GetLogicalWidth() : 1024;
    const int sh = m_app != nullptr ? m_app->GetLogicalHeight() : 768;
    constexpr int B = table_x;
    constexpr int A = table_y;
    constexpr int W = table_w;
    constexpr int H = table_h;
    // E is the row height, U the caption column's width and D each level column's width; C columns
    // by R rows.
    const int E = m_row_height;
    const int U = m_caption_width;
    const int D = m_column_width;
    const int C = GetLevelCount();
    const int R = static_cast<int>(m_rows.size());
    const int mx = m_mouse_x;
    const int my = m_mouse_y;
    const Color black(0, 0, 0, 255);

    g->SetColor(Color(255, 255, 255, 255));
    g->FillRect(0, 0, sw, sh);
    g->SetDrawMode(0);
    g->SetColor(black);
    g->SetFont(m_font.get());

    // Cleared every frame: the cell loop or the header loop below sets them again only while the
    // mouse is over one, so a click acts on what the last frame showed.
    m_hover_column = -1;
    m_hover_row = -1;
    // Adds the pending drag offset to the scroll and keeps the sum within [min, 0]; a scroll of
    // -100 with a drag of +150 gives 50, shown as 0.
    const auto view = [](float drag, float scroll, float min)
    {
        int v = static_cast<int>(drag + scroll);
        v = std::max(v, static_cast<int>(min));
        return std::min(v, 0);
    };
    m_view_x = view(static_cast<float>(m_drag_dx), m_scroll_x, m_min_scroll_x);
    m_view_y = view(static_cast<float>(m_drag_dy), m_scroll_y, m_min_scroll_y);
    const int vx = m_view_x;
    const int vy = m_view_y;
    // Screen x of column c's left edge: with U = 90, vx = -50 and D = 50, column 2 starts at 10 +
    // 90 - 50 + 100 = 150.
    const auto left = [&](int c) { return B + U + vx + c * D; };
    const auto top = [&](int r) { return A + vy + r * E; };

    g->SetClipRect(0, 0, sw, sh);
    for (int c = 0; c < C; ++c)
    {
        const int lc = left(c);
        // The selected column gets a green band over the header and the whole table height,
        // clipped to the value area.
        if (c == m_selected_column)
        {
            g->SetClipRect(B + U, A - E, W - U, E + H);
            g->SetColor(Color(0, 245, 0, 65));
            g->FillRect(lc, A - E, D, E + H);
            g->SetColor(black);
        }
        const std::vector<std::string>& values = m_levels[static_cast<std::size_t>(c)].values;
        for (int r = 0; r < R; ++r)
        {
            const int tr = top(r);
            int x = lc + 2;
            int y = tr + 2;
            int w = D - 2;
            int h = E - 2;
            // Cells wholly outside the value area, allowing one column past the left edge and one
            // row above the top, are skipped: neither drawn nor hover-tested.
            if (x < B + U - D || x > B + W || y < A - E || y > A + H)
                continue;
            // The mouse is tested against the cell shifted one pixel right and down, the same
            // inset the hover bands and m_hover_cell_x/y use.
            if (lc + 1 <= mx && mx < lc + D + 1 && tr + 1 <= my && my < tr + E + 1)
            {
                g->SetColor(Color(0, 0, 0, 8));
                g->SetClipRect(B + U, A - E, W - U, E + H);
                // Hover paints a faint column band down the table and a row band across it.
                g->FillRect(lc + 1, A - E, D - 1, E + H);
                g->SetClipRect(B, A, W, H);
                g->FillRect(B, tr + 1, W, E - 1);
                g->SetColor(black);
                m_hover_column = c;
                m_hover_row = r;
                m_hover_cell_x = lc + 1;
                m_hover_cell_y = tr + 1;
            }
            // Shrinks the text clip rectangle to the part inside the value area, so values never
            // spill over captions, header or frame; the width and height never go below zero.
            if (x < B + U)
            {
                w = std::max(w - (B + U - x), 0);
                x = B + U;
            }
            if (x + w > B + W)
                w = std::max(B + W - x, 0);
            if (y < A)
            {
                h = std::max(h - (A - y), 0);
                y = A;
            }
            if (y + h > A + H)
                h = std::max(A + H - y, 0);
            g->SetClipRect(x, y, w, h);
            const ParamRow& row = m_rows[static_cast<std::size_t>(r)];
            const std::string& value = values[static_cast<std::size_t>(r)];
            // A toggle shows a grey square only when its text equals on_value, so the off value,
            // "can't load" or any other text leaves the cell empty; other types draw the text
            // centred, its baseline 5 pixels above the row's bottom.
            if (row.type == PARAM_TOGGLE)
            {
                if (value == std::to_string(row.on_value))
                {
                    g->SetColor(Color(0, 0, 0, 65));
                    g->FillRect(x + 4, y + 4, w - 8, h - 8);
                    g->SetColor(black);
                }
            }
            else
                g->DrawString(value, lc + D / 2 - TextWidth(value) / 2, tr + E - 5);
        }
    }

    // Grid lines run only over the rows and columns that exist; the extra pixel in the clip keeps
    // the right and bottom lines visible.
    g->SetClipRect(B + U, A, W - U + 1, H + 1);
    g->SetColor(Color(200, 200, 200, 255));
    for (int c = 0; c <= C; ++c)
        g->DrawLineAA(left(c), A + vy, left(c), A + vy + R * E);
    for (int r = 0; r <= R; ++r)
        g->DrawLineAA(B + U + vx, top(r), B + U + vx + C * D, top(r));

    g->SetClipRect(B, A, W + 1, H + 1);
    for (int r = 0; r < R; ++r)
    {
        const ParamRow& row = m_rows[static_cast<std::size_t>(r)];
        // A negative red tint means the row has no tint.
        if (row.tint_r < 0)
            continue;
        g->SetColor(Color(row.tint_r, row.tint_g, row.tint_b, 20));
        g->FillRect(B, top(r), W, E);
    }

    g->SetColor(black);
    // Captions scroll vertically with the table but never horizontally.
    g->SetClipRect(B, A, U + 1, H + 1);
    for (int r = 0; r < R; ++r)
    {
        g->DrawString(m_rows[static_cast<std::size_t>(r)].caption, B + 5, top(r) + E - 5);
        g->DrawLineAA(B, top(r), B + U, top(r));
    }
    g->DrawLineAA(B, A + vy + R * E, B + U, A + vy + R * E);
    g->DrawLineAA(B, A + vy, B, A + vy + R * E);
    g->DrawLineAA(B + U, A + vy, B + U, A + vy + R * E);

    // The header row of level numbers scrolls horizontally only.
    g->SetClipRect(B + U, A - E, W - U + 1, E + 1);
    g->SetColor(Color(0, 245, 0, 20));
    g->FillRect(B + U, A - E, W - U + 1, E + 1);
    g->SetColor(black);
    for (int c = 0; c < C; ++c)
    {
        const int lc = left(c);
        // Over the header only the column is set, leaving the hover row at -1; the test is strict,
        // so the boundary pixel between two headers hovers neither.
        if (lc < mx && mx < lc + D && A - E < my && my < A)
        {
            g->SetClipRect(B + U, A - E, W - U, H + E);
            g->SetColor(Color(0, 245, 0, 20));
            g->FillRect(lc, A - E, D, E + H);
            g->SetColor(black);
            g->SetClipRect(B + U, A - E, W - U + 1, E + 1);
            m_hover_column = c;
        }
        // Columns are numbered from 0, matching the level file index.
        const std::string number = std::to_string(c);
        g->DrawString(number, lc + D / 2 - TextWidth(number) / 2, A - 5);
        g->DrawLineAA(lc, A - E, lc, A);
    }
    g->DrawLineAA(left(C), A - E, left(C), A);
    g->DrawLineAA(B + U + vx, A - E, B + U + vx + C * D, A - E);
    g->DrawLineAA(B + U + vx, A, B + U + vx + C * D, A);

    // The corner cell above the captions: split by a diagonal, with "param" under it at the left
    // and "level" above it at the right.
    g->SetClipRect(0, 0, sw, sh);
    g->DrawLineAA(B, A - E, B + U, A - E);
    g->DrawLineAA(B, A, B + U, A);
    g->DrawLineAA(B, A, B, A - E);
    g->DrawLineAA(B + U, A, B + U, A - E);
    g->DrawLineAA(B, A - E, B + U, A);
    g->DrawString("param", B + 2, A - 2);
    g->DrawString("level", B + U - TextWidth("level") - 2, A - E + m_font->GetHeight() - 5);
    g->DrawLineAA(B + W, A - E, B + W, A + H);
    g->DrawLineAA(B, A + H, B + W, A + H);
}
