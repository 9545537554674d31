#pragma once
// What a button tells its owner. Every event carries the button's id; the owner derives from this and
// overrides what it needs. The application object is one, so dialog answers arrive here as button ids.

namespace Kest
{

class ButtonListener
{
public:
    virtual ~ButtonListener() = default;

    // A press with its click count (2 for a double click); the base treats it as a plain press.
    virtual void OnButtonDownClicks(int id, int clickCount)
    {
        (void)clickCount;
        OnButtonDown(id);
    }
    virtual void OnButtonDown(int) {}
    virtual void OnButtonClicked(int) {}
    // Called on every update while the button stays pressed.
    virtual void OnButtonHeld(int) {}
    virtual void OnButtonHoverEnter(int) {}
    virtual void OnButtonHoverLeave(int) {}
    virtual void OnButtonHoverMove(int /*id*/, int /*x*/, int /*y*/) {}
};

} // namespace Kest
