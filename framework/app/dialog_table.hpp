#pragma once
// The application's open dialogs: at most one per id, each owned by the table from the moment it is added
// until it is taken out again, and shown in the widget manager while it is held. The application decides
// what happens around a change (the listener, its modal hooks, deferred deletion); the table keeps the ids,
// the order of addition and the widget manager's view in step. Main thread only.

#include <list>
#include <map>
#include <memory>
#include <vector>

namespace Kest
{

class Dialog;
class WidgetManager;

class DialogTable
{
public:
    DialogTable();
    // Dialogs still held are deleted without touching a widget manager (see RemoveAll).
    ~DialogTable();
    DialogTable(const DialogTable&) = delete;
    DialogTable& operator=(const DialogTable&) = delete;

    [[nodiscard]] Dialog* Find(int id) const;
    [[nodiscard]] int GetCount() const { return static_cast<int>(mById.size()); }
    // In the order they were added.
    [[nodiscard]] std::vector<Dialog*> GetDialogs() const;

    // Takes the dialog under the id, which must be free, and makes it a top-level widget of the manager, a
    // modal one also the modal layer. A dialog of width 0 first gets half the logical width, its preferred
    // height, and a place centred across and a fifth of the height down. True when it opened a modal layer.
    bool Add(int id, std::unique_ptr<Dialog> dialog, WidgetManager& manager, int logicalWidth, int logicalHeight);
    // Takes the dialog under the id out of the table and gives it back; null for an unknown id. The widget
    // manager still shows it.
    [[nodiscard]] std::unique_ptr<Dialog> Take(int id);
    // Deletes every dialog now, in the order they were added, each taken out of the manager first when
    // there is one.
    void RemoveAll(WidgetManager* manager);

private:
    std::map<int, Dialog*> mById;
    std::list<std::unique_ptr<Dialog>> mDialogs; // owns what mById points at
};

} // namespace Kest
