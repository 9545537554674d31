#pragma once
// The level editor of developer mode as the game screen sees it. The editor itself lives above the shell
// and is made through the field factory's editor creator; without one there is no editor. While IsOpen
// answers true the game screen hands it drawing, mouse moves, the wheel, button releases and edit-box keys.
// Coordinates are window pixels. Main thread only.

namespace Kest
{
class Graphics;
}

class level_editor
{
public:
    virtual ~level_editor() = default;

    [[nodiscard]] virtual int GetLevelCount() const { return 0; }
    // The level's root/m_perc_start; 0 when missing.
    [[nodiscard]] virtual float GetLevelPercStart(int /*level*/) const { return 0.0f; }
    // Writes the level's root/m_perc_start and the previous level's root/m_perc_end.
    virtual void SetLevelPercStart(int /*level*/, float /*value*/) {}
    virtual void SaveLevels() {}

    [[nodiscard]] virtual bool IsOpen() const { return false; }
    virtual void Draw(Kest::Graphics* /*g*/) {}
    virtual void Update(float /*dt*/) {}
    // Backspace opens and closes the editor.
    virtual void KeyDown(int /*key*/) {}
    virtual void KeyUp(int /*key*/) {}
    virtual void MouseMove(int /*x*/, int /*y*/) {}
    virtual void MouseDrag(int /*x*/, int /*y*/) {}
    virtual void MouseDown(int /*x*/, int /*y*/, int /*button*/, int /*clicks*/) {}
    virtual void MouseUp(int /*x*/, int /*y*/, int /*button*/, int /*clicks*/) {}
    virtual void MouseWheel(int /*steps*/) {}
    virtual void OnButton(int /*id*/) {}
    // Whether the edit box may handle the key.
    virtual bool EditKey(int /*id*/, int /*key*/) { return true; }
};
