#pragma once

#include "AccessibleDesktop.h"

#include <QRect>

#include <string>
#include <vector>

// One row of a menu that a desktop shows, as a person sees it.
struct MenuRow {
    bool separator = false;
    std::string text;
    // Drawn as a row that can be chosen, not greyed out.
    bool enabled = true;
    // A check mark, a dot or a ticked box beside it.
    bool checked = false;
    // On screen.
    QRect area;
};

// The rows of a menu as a screen reader reads them (AccessibleDesktop).
std::vector<MenuRow> menuRowsOf(const std::vector<AccessibleDesktop::MenuEntry>& entries);

// The rows as the tests write menus: "---" a separator, "(text)" a row that cannot be chosen, "[x] text" a checked
// row, otherwise the text.
std::vector<std::string> menuLines(const std::vector<MenuRow>& rows);
