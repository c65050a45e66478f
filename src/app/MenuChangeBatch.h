#pragma once

#include <QObject>
#include <QString>

#include <vector>

class QAction;
class QMenu;

// Changes the actions of an open menu with one new layout at most. QMenu lays out and repaints all its items at
// every change of any one of its actions, which at every key costs more than everything else the key does. While
// a batch lives those changes are held back; when it ends the menu is laid out once if an item has to move or
// needs more room, and otherwise only the rows that changed are repainted.
// A closed menu, and one that Qt hands to a platform of its own to show, is left alone: its changes cost no
// layout here. Main thread only.
class MenuChangeBatch : public QObject {
    Q_OBJECT

public:
    explicit MenuChangeBatch(QMenu& menu);
    ~MenuChangeBatch() override;

    MenuChangeBatch(const MenuChangeBatch&) = delete;
    MenuChangeBatch& operator=(const MenuChangeBatch&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What an action looked like when the batch began.
    struct Before {
        QAction* action;
        QString text;
        bool visible;
        bool separator;
        bool checkable;
        bool enabled;
        bool checked;
    };

    QMenu* m_menu = nullptr; // null when nothing is held back
    std::vector<Before> m_before;
    QAction* m_lastHeld = nullptr;
};
