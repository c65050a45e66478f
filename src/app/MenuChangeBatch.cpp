/*
 * Records each action of a visible menu that Qt draws itself, then swallows the menu's
 * ActionChanged events while the batch lives. On destruction it compares the actions against the
 * record and either sends one ActionChanged for a full new layout or repaints only the changed
 * rows. The batch must be created before the changes and destroyed after them.
 */
#include "app/MenuChangeBatch.h"

#include <QAction>
#include <QActionEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMenu>

MenuChangeBatch::MenuChangeBatch(QMenu& menu)
{
    // For a hidden or platform-drawn menu, m_menu stays null, so no filter is installed and the
    // destructor does nothing.
    if (!menu.isVisible() || menu.platformMenu() != nullptr)
        return;
    m_menu = &menu;
    const QList<QAction*> actions = menu.actions();
    m_before.reserve(static_cast<std::size_t>(actions.size()));
    for (QAction* action : actions) {
        m_before.push_back({action, action->text(), action->isVisible(), action->isSeparator(), action->isCheckable(),
                            action->isEnabled(), action->isChecked()});
    }
    menu.installEventFilter(this);
}

MenuChangeBatch::~MenuChangeBatch()
{
    if (m_menu == nullptr)
        return;
    m_menu->removeEventFilter(this);
    // If no ActionChanged event was swallowed, the menu has nothing to catch up on.
    if (m_lastHeld == nullptr)
        return;

    const QFontMetrics metrics(m_menu->font());
    bool needsLayout = false;
    std::vector<QAction*> changed;
    for (const Before& before : m_before) {
        const QAction& now = *before.action;
        // The first action that needs a new layout ends the comparison, since a single layout
        // covers every row.
        if (now.isVisible() != before.visible || now.isSeparator() != before.separator
            || now.isCheckable() != before.checkable) {
            needsLayout = true;
            break;
        }
        const bool textChanged = now.text() != before.text;
        // A text no wider than the one before fits where that one did.
        if (textChanged && metrics.horizontalAdvance(now.text()) > metrics.horizontalAdvance(before.text)) {
            needsLayout = true;
            break;
        }
        if (textChanged || now.isEnabled() != before.enabled || now.isChecked() != before.checked)
            changed.push_back(before.action);
    }
    if (needsLayout) {
        // What the menu would have done at each change, once.
        QActionEvent event(QEvent::ActionChanged, m_lastHeld);
        QCoreApplication::sendEvent(m_menu, &event);
        return;
    }
    for (QAction* action : changed)
        m_menu->update(m_menu->actionGeometry(action));
}

bool MenuChangeBatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menu && event->type() == QEvent::ActionChanged) {
        m_lastHeld = static_cast<QActionEvent*>(event)->action();
        // Returning true keeps QMenu from seeing the event; every other event passes through.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
