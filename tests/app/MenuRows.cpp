#include "MenuRows.h"

std::vector<std::string> menuLines(const std::vector<MenuRow>& rows)
{
    std::vector<std::string> lines;
    for (const MenuRow& row : rows) {
        if (row.separator)
            lines.push_back("---");
        else if (!row.enabled)
            lines.push_back("(" + row.text + ")");
        else if (row.checked)
            lines.push_back("[x] " + row.text);
        else
            lines.push_back(row.text);
    }
    return lines;
}

std::vector<MenuRow> menuRowsOf(const std::vector<AccessibleDesktop::MenuEntry>& entries)
{
    std::vector<MenuRow> rows;
    for (const AccessibleDesktop::MenuEntry& entry : entries)
        rows.push_back({entry.role == "separator", entry.name, entry.enabled, entry.checked, entry.area});
    return rows;
}
