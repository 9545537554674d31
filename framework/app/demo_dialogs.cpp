/*
 * Builds the two demo playback boxes on the standard dialog, list and edit widgets. Each box lays
 * out its single child in SetBounds, below a fixed header band, and the constructors call
 * SetBounds so the child is placed from the start. Each box sets its own result field: the marker
 * list on a double click on a valid line, the jump box when Enter is pressed in the edit box.
 */
#include "framework/app/demo_dialogs.hpp"

#include "framework/widgets/sys_font.hpp"
#include "framework/widgets/widget_manager.hpp"

namespace Kest
{
namespace
{

constexpr const char* kFace = "Tahoma";
constexpr int kPoints = 10;
constexpr int kDoubleClick = 2;

// Inside the panel's content area, below the header band.
Rect ContentBelowHeader(const Dialog& dialog, int headerBand)
{
    const int left = dialog.frame_insets.left + dialog.content_insets.left;
    const int top = dialog.frame_insets.top + dialog.content_insets.top + headerBand;
    const int right = dialog.frame_insets.right + dialog.content_insets.right;
    // The height is left at 0; each caller sets the height it needs.
    return Rect(left, top, dialog.width - left - right, 0);
}

} // namespace

// --- Marker List ---------------------------------------------------------------------------------------------

DemoMarkerListDialog::DemoMarkerListDialog(KestAppBase* app, std::vector<DemoMarkerEntry> entries)
    : Dialog(nullptr, nullptr, kDialogId, true, "Marker List", "", "CLOSE", kButtonModeSingle),
      mFont(std::make_unique<SysFont>(app, kFace, kPoints, SysFont::kAnsiCharset, false, false, false)),
      mList(kListId, mFont.get(), this), mEntries(std::move(entries))
{
    // mFont is declared before mList, so the font exists when the list is built and outlives it.
    dialog_listener = this;
    mList.opacity = 1.0f;
    mList.SetColorAt(ListWidget::kColorBackground, Color(255, 255, 255));
    mList.SetColorAt(ListWidget::kColorNewLine, Color(0, 0, 0));
    mList.SetColorAt(ListWidget::kColorHighlightText, Color(0, 0, 160));
    for (const DemoMarkerEntry& entry : mEntries)
        mList.AddLine(entry.text, false);
    AddChild(&mList);
    SetBounds(kX, kY, kWidth, kHeight);
}

DemoMarkerListDialog::~DemoMarkerListDialog()
{
    // The list is a member and is destroyed before the Dialog base, so it is removed from the
    // children here first.
    RemoveChild(&mList);
}

void DemoMarkerListDialog::SetBounds(int newX, int newY, int newWidth, int newHeight)
{
    Dialog::SetBounds(newX, newY, newWidth, newHeight);
    Rect area = ContentBelowHeader(*this, kHeaderBand);
    // Down to 8 pixels above the Close button.
    area.mHeight = newHeight - area.mY - content_insets.bottom - frame_insets.bottom - button_height - 8;
    // A box too small for the list still gives it a height of 1.
    mList.SetBounds(area.mX, area.mY, area.mWidth, std::max(area.mHeight, 1));
}

void DemoMarkerListDialog::OnListItemClicked(int /*listId*/, int line, int clickCode)
{
    // Single clicks and lines outside the entries are ignored; the list lines are added in entry
    // order, so a line number indexes mEntries directly.
    if (clickCode != kDoubleClick || line < 0 || line >= static_cast<int>(mEntries.size()))
        return;
    mPicked = mEntries[static_cast<std::size_t>(line)].update;
    result = kPickedResult;
}

// --- Jump To Time --------------------------------------------------------------------------------------------

DemoJumpToTimeDialog::DemoJumpToTimeDialog(const std::string& text)
    : Dialog(nullptr, nullptr, kDialogId, true, "Jump To Time", "", "", kButtonModeOkCancel), mEdit(kEditId, this)
{
    dialog_listener = this;
    mEdit.opacity = 1.0f;
    mEdit.SetColorAt(0, Color(255, 255, 255));
    mEdit.SetColorAt(1, Color(0, 0, 0));
    mEdit.SetColorAt(2, Color(0, 0, 0));
    mEdit.SetColorAt(3, Color(50, 90, 200));
    mEdit.SetColorAt(4, Color(255, 255, 255));
    mEdit.SetText(text, true);
    AddChild(&mEdit);
    // The edit box height plus a 12-pixel gap above the Ok and Cancel buttons, with the header
    // band and all the insets.
    const int boxHeight = frame_insets.top + content_insets.top + kHeaderBand + kEditHeight + 12 + button_height +
                          content_insets.bottom + frame_insets.bottom;
    SetBounds(kX, kY, kWidth, boxHeight);
}

DemoJumpToTimeDialog::~DemoJumpToTimeDialog()
{
    RemoveChild(&mEdit);
}

void DemoJumpToTimeDialog::SetBounds(int newX, int newY, int newWidth, int newHeight)
{
    Dialog::SetBounds(newX, newY, newWidth, newHeight);
    const Rect area = ContentBelowHeader(*this, kHeaderBand);
    mEdit.SetBounds(area.mX, area.mY, area.mWidth, kEditHeight);
}

void DemoJumpToTimeDialog::OnAttachedToManager(WidgetManager* newManager)
{
    // The base attaches first, so the manager can take the edit box as its focus.
    Dialog::OnAttachedToManager(newManager);
    // Typing goes straight into the box.
    newManager->SetFocus(&mEdit);
}

void DemoJumpToTimeDialog::OnEditEntered(int /*editId*/, const std::string& /*text*/)
{
    result = DialogListener::kYesButtonId;
}

} // namespace Kest
