#pragma once
// What the standard edit, check box, slider, list and scroll widgets tell their owners. Each event carries
// the reporting widget's id; the owner derives from the interfaces it needs and overrides what it uses.
// Buttons and dialogs have headers of their own (button_listener.hpp, dialog_listener.hpp).

#include <string>

namespace Kest
{

class EditListener
{
public:
    virtual ~EditListener() = default;

    // Enter was pressed in the edit box.
    virtual void OnEditEntered(int /*id*/, const std::string& /*text*/) {}
    // Each may refuse what the user typed; the base accepts everything.
    virtual bool AllowEditKey(int /*id*/, int /*key*/) { return true; }
    virtual bool AllowEditChar(int /*id*/, int /*character*/) { return true; }
    virtual bool AllowEditText(int /*id*/, const std::string& /*text*/) { return true; }
};

class CheckboxListener
{
public:
    virtual ~CheckboxListener() = default;

    virtual void OnCheckboxToggled(int /*id*/, bool /*checked*/) {}
};

class SliderListener
{
public:
    virtual ~SliderListener() = default;

    // value: 0..1 along the slider.
    virtual void OnSliderMoved(int /*id*/, double /*value*/) {}
};

class ListListener
{
public:
    virtual ~ListListener() = default;

    virtual void OnListItemClicked(int /*listId*/, int /*line*/, int /*clickCode*/) {}
    virtual void OnListClosed(int /*listId*/) {}
    // -1 stands for no line.
    virtual void OnListHighlightChanged(int /*listId*/, int /*oldLine*/, int /*newLine*/) {}
};

class ScrollListener
{
public:
    virtual ~ScrollListener() = default;

    virtual void OnScrollPositionChanged(int /*id*/, double /*value*/) {}
};

} // namespace Kest
