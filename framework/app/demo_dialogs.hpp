#pragma once
// The two boxes of the demo playback controls, built from the standard widgets: "Marker List", the
// markers still ahead in a list (a double click on a line picks it), and "Jump To Time", an edit box for a
// time before the end with Ok and Cancel. Each is its own dialog listener, so that nothing of the boxes
// reaches the game's button handlers while a demo plays. Main thread only.

#include "framework/app/demo_controls.hpp"
#include "framework/widgets/dialog.hpp"
#include "framework/widgets/edit_widget.hpp"
#include "framework/widgets/list_widget.hpp"
#include "framework/widgets/widget_listeners.hpp"

#include <memory>
#include <string>
#include <vector>

class KestAppBase;

namespace Kest
{

class SysFont;

class DemoMarkerListDialog final : public Dialog, public DialogListener, public ListListener
{
public:
    static constexpr int kDialogId = 9710;
    static constexpr int kListId = 100;
    // The result once a line was double-clicked; the Close button answers kYesButtonId.
    static constexpr int kPickedResult = 1;
    // Where the box opens and how large it is; the list fills it below the header band.
    static constexpr int kX = 16;
    static constexpr int kY = 16;
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 340;
    static constexpr int kHeaderBand = 30;

    // app: for the system font (may be null).
    DemoMarkerListDialog(KestAppBase* app, std::vector<DemoMarkerEntry> entries);
    ~DemoMarkerListDialog() override;

    void SetBounds(int newX, int newY, int newWidth, int newHeight) override;
    void OnListItemClicked(int listId, int line, int clickCode) override;

    // The update of the line picked, or -1.
    [[nodiscard]] int PickedUpdate() const { return mPicked; }
    [[nodiscard]] ListWidget& List() { return mList; }

private:
    std::unique_ptr<SysFont> mFont;
    ListWidget mList;
    std::vector<DemoMarkerEntry> mEntries;
    int mPicked = -1;
};

class DemoJumpToTimeDialog final : public Dialog, public DialogListener, public EditListener
{
public:
    static constexpr int kDialogId = 9711;
    static constexpr int kEditId = 100;
    static constexpr int kX = 16;
    static constexpr int kY = 16;
    static constexpr int kWidth = 320;
    static constexpr int kHeaderBand = 30;
    static constexpr int kEditHeight = 24;

    // text: the box's first text, all of it selected.
    explicit DemoJumpToTimeDialog(const std::string& text);
    ~DemoJumpToTimeDialog() override;

    void SetBounds(int newX, int newY, int newWidth, int newHeight) override;
    void OnAttachedToManager(WidgetManager* newManager) override;
    // Enter answers as Ok does.
    void OnEditEntered(int editId, const std::string& text) override;

    [[nodiscard]] EditWidget& Edit() { return mEdit; }
    [[nodiscard]] const std::string& Text() const { return mEdit.text; }

private:
    EditWidget mEdit;
};

} // namespace Kest
