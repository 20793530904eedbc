/*
 * Loads a store list into a multiple-selection list box and saves its selection back into the
 * profile. Both are driven by a StoreGroupList that names the list box, the profile member and the
 * store request.
 */
#include "desktop/win32/StoreGroupLists.h"

#include "desktop/ProfileChoices.h"
#include "framework/win32/ListBox.h"

bool LoadStoreGroupList(const CWindow& dialog, CStoreClient& store, const StoreGroupList& group,
                        CStoreProfile& profile, std::vector<std::string>& failed, std::string& firstError)
{
    CStoreListItemList items(1);
    bool loaded = (store.*group.load)(&items) != 0;
    CListBox list;
    list.Attach(dialog.GetItem(group.listId));
    // Cleared before the result is checked, so a list that failed to load shows empty.
    list.ResetContent();
    if (!loaded) {
        if (failed.empty())
            firstError = store.ErrorText();
        failed.push_back(group.what);
        return false;
    }
    // Each entry carries its id: two groups with the same name stay apart,
    // and the stored choice is found by id.
    for (CStoreListItem* item = items.GetFirst(); item != nullptr; item = items.GetNext()) {
        int index = list.AddString(item->m_name);
        // A negative index means the add failed, so that entry gets no id.
        if (index >= 0)
            list.SetItemData(index, static_cast<LPARAM>(item->m_id));
    }
    std::vector<LPARAM> stored;
    CIntKeyedList& ids = profile.*group.ids;
    for (int* id = ids.GetFirst(); id != nullptr; id = ids.GetNext())
        stored.push_back(static_cast<LPARAM>(*id));
    list.SelectData(stored);
    return true;
}

void SaveStoreGroupList(const CWindow& dialog, const StoreGroupList& group, bool loaded, CStoreProfile& profile)
{
    CListBox list;
    list.Attach(dialog.GetItem(group.listId));
    std::vector<int> chosen;
    // The item data holds the store ids set at load, cast back to int.
    for (LPARAM data : list.GetSelectedData())
        chosen.push_back(static_cast<int>(data));
    StoreChosenIds(profile.*group.ids, loaded, chosen);
}
