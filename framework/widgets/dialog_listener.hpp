#pragma once
// What a dialog tells its owner about its buttons: the dialog's id and the button's (1000 yes or ok, 1001
// no or cancel).

namespace Kest
{

class DialogListener
{
public:
    static constexpr int kYesButtonId = 1000; // also "OK"
    static constexpr int kNoButtonId = 1001;  // also "CANCEL"

    virtual ~DialogListener() = default;

    virtual void OnDialogButtonDown(int /*dialogId*/, int /*buttonId*/) {}
    virtual void OnDialogButtonClicked(int /*dialogId*/, int /*buttonId*/) {}
};

} // namespace Kest
