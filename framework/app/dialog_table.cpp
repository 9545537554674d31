/*
 * Keeps the table's two views of the open dialogs in step with the widget manager: a map from id
 * to dialog for lookup, and an owning list in the order of addition. Add fills both and registers
 * the dialog with the manager, Take removes it from both and hands ownership back, and RemoveAll
 * empties both.
 */
#include "framework/app/dialog_table.hpp"

#include "framework/widgets/dialog.hpp"
#include "framework/widgets/widget_manager.hpp"

namespace Kest
{

DialogTable::DialogTable() = default;

DialogTable::~DialogTable()
{
    RemoveAll(nullptr);
}

Dialog* DialogTable::Find(int id) const
{
    auto it = mById.find(id);
    return it == mById.end() ? nullptr : it->second;
}

std::vector<Dialog*> DialogTable::GetDialogs() const
{
    std::vector<Dialog*> dialogs;
    dialogs.reserve(mDialogs.size());
    for (const std::unique_ptr<Dialog>& dialog : mDialogs)
        dialogs.push_back(dialog.get());
    return dialogs;
}

bool DialogTable::Add(int id, std::unique_ptr<Dialog> owned, WidgetManager& manager, int logicalWidth,
                      int logicalHeight)
{
    Dialog* dialog = owned.get();
    if (dialog->width == 0)
    {
        // Example: with a logical size of 800 x 600 the dialog gets width 400, x (800 - 400) / 2 =
        // 200, y 600 / 5 = 120, and the height GetPreferredHeight(400) returns.
        const int w = logicalWidth / 2;
        const int h = dialog->GetPreferredHeight(w);
        dialog->SetBounds((logicalWidth - w) / 2, logicalHeight / 5, w, h);
    }
    mById[id] = dialog;
    // The raw pointer was taken before the move, and the list keeps the object alive, so the map
    // entry and the pointer given to the manager stay valid while the dialog is held.
    mDialogs.push_back(std::move(owned));
    manager.AddChild(dialog);
    if (!dialog->IsModal())
        return false;
    manager.PushModalDefault(dialog);
    return true;
}

std::unique_ptr<Dialog> DialogTable::Take(int id)
{
    auto it = mById.find(id);
    if (it == mById.end())
        return nullptr;
    Dialog* dialog = it->second;
    mById.erase(it);
    std::unique_ptr<Dialog> taken;
    // The map only gave the pointer, so the owning entry is found by a linear search of the list;
    // if the list does not hold it, the map entry is still gone and null comes back.
    for (auto held = mDialogs.begin(); held != mDialogs.end(); ++held)
    {
        if (held->get() == dialog)
        {
            taken = std::move(*held);
            mDialogs.erase(held);
            break;
        }
    }
    return taken;
}

void DialogTable::RemoveAll(WidgetManager* manager)
{
    // The map is cleared first so it never points at a deleted dialog; each dialog leaves the
    // list, is removed from the manager and is deleted at the end of its loop pass.
    mById.clear();
    while (!mDialogs.empty())
    {
        std::unique_ptr<Dialog> dialog = std::move(mDialogs.front());
        mDialogs.pop_front();
        if (manager != nullptr)
            manager->RemoveChild(dialog.get());
    }
}

} // namespace Kest
