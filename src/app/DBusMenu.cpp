/*
 * Turns the menu's items into one com.canonical.dbusmenu property map per MenuRow and serves those
 * maps to a desktop over D-Bus. setItems rebuilds the map only for rows whose item changed, stores
 * it in m_current and marks the row in m_untold. tellChanges compares each marked row's m_told map
 * with its m_current map, emits the difference as ItemsPropertiesUpdated, and then sets m_told
 * equal to m_current. Reads by the desktop also count as telling: GetLayout with a nonzero depth
 * and GetGroupProperties clear the marks of the rows they return. Once the desktop sends "opened"
 * on the root, changes made while the menu is closed are held until the next "opened"; forgetHost
 * goes back to telling every change at once.
 */
#include "app/DBusMenu.h"

#include <QDBusError>

namespace {

// These property names are used both to build each row's map and, for visible and enabled, to read
// that map back in handleEvent.
const QString typeKey = QStringLiteral("type");
const QString labelKey = QStringLiteral("label");
const QString enabledKey = QStringLiteral("enabled");
const QString visibleKey = QStringLiteral("visible");
const QString toggleTypeKey = QStringLiteral("toggle-type");
const QString toggleStateKey = QStringLiteral("toggle-state");

// The menu's layout does not change; its revision neither.
constexpr uint layoutRevision = 1;

// These rows are separators whatever item fills them; hiddenProperties relies on that to keep a
// hidden divider's separator type.
bool isDividerRow(MenuRow row)
{
    switch (row) {
    case MenuRow::permissionDivider:
    case MenuRow::preferencesDivider:
    case MenuRow::commandsDivider:
    case MenuRow::linksDivider:
    case MenuRow::versionDivider:
        return true;
    default:
        return false;
    }
}

// An underscore marks the next letter as the item's access key in a label; ours have none.
QString labelOf(const QString& text)
{
    // Doubling each underscore escapes it, so the text "a_b" goes out as "a__b".
    QString label = text;
    label.replace(QLatin1Char('_'), QStringLiteral("__"));
    return label;
}

// Every shown item is visible. A toggle gets the checkmark type and a state of 1 or 0, then falls
// through to take a label and an enabled flag like text and buttons do. A divider gets only the
// separator type, with no label.
QVariantMap shownProperties(const MenuItem& item)
{
    QVariantMap properties{{visibleKey, true}};
    switch (item.kind) {
    case MenuItemKind::divider:
        properties.insert(typeKey, QStringLiteral("separator"));
        break;
    case MenuItemKind::toggle:
        properties.insert(toggleTypeKey, QStringLiteral("checkmark"));
        properties.insert(toggleStateKey, item.checked ? 1 : 0);
        [[fallthrough]];
    case MenuItemKind::text:
    case MenuItemKind::button:
        properties.insert(labelKey, labelOf(item.text));
        properties.insert(enabledKey, item.enabled);
        break;
    }
    return properties;
}

QVariantMap hiddenProperties(MenuRow row)
{
    // A row keeps its type while hidden: desktops make a separator and an item as different things.
    QVariantMap properties{{visibleKey, false}};
    // A hidden row carries no label or enabled flag, so a row going from shown to hidden has those
    // two listed as removed by addChanges.
    if (isDividerRow(row))
        properties.insert(typeKey, QStringLiteral("separator"));
    return properties;
}

QVariantMap only(const QVariantMap& properties, const QStringList& names)
{
    // An empty name list returns every property. Otherwise names missing from the map are skipped:
    // asking a divider for "label" gives an empty map.
    if (names.isEmpty())
        return properties;
    QVariantMap kept;
    for (const QString& name : names) {
        if (const auto found = properties.constFind(name); found != properties.constEnd())
            kept.insert(name, *found);
    }
    return kept;
}

} // namespace

std::optional<MenuRow> menuRowOfDBusMenuId(int id)
{
    // This is the inverse of dbusMenuId. Ids run from 1 to menuRowCount, so id 1 is row 0, and 0
    // (the root), negative ids and ids past the last row give no row.
    if (id < 1 || id > menuRowCount)
        return std::nullopt;
    return static_cast<MenuRow>(id - 1);
}

namespace {

QVariantMap rowProperties(MenuRow row, const MenuItem* shown)
{
    return shown != nullptr ? shownProperties(*shown) : hiddenProperties(row);
}

void addChanges(DBusMenuChanges& changes, MenuRow row, const QVariantMap& before, const QVariantMap& after)
{
    // Keys that are new or whose value differs go into updated, keys missing from after go into
    // removed, and an empty list adds no entry. For example, {visible: true, label: "A", enabled:
    // true} becoming {visible: false} updates visible and removes label and enabled.
    if (before == after)
        return;
    const int id = dbusMenuId(row);
    QVariantMap updated;
    for (auto property = after.constBegin(); property != after.constEnd(); ++property) {
        if (before.value(property.key()) != property.value())
            updated.insert(property.key(), property.value());
    }
    QStringList removed;
    for (auto property = before.constBegin(); property != before.constEnd(); ++property) {
        if (!after.contains(property.key()))
            removed.push_back(property.key());
    }
    if (!updated.isEmpty())
        changes.updated.push_back({id, updated});
    if (!removed.isEmpty())
        changes.removed.push_back({id, removed});
}

// The shown item of each row; null for a hidden row.
std::array<const MenuItem*, menuRowCount> itemsByRow(const std::vector<MenuItem>& items)
{
    // Value-initialized, so every row starts null, meaning hidden. If two items name the same row,
    // the later one wins.
    std::array<const MenuItem*, menuRowCount> byRow{};
    for (const MenuItem& item : items)
        byRow[static_cast<std::size_t>(item.row)] = &item;
    return byRow;
}

} // namespace

DBusMenuRows dbusMenuRows(const std::vector<MenuItem>& items)
{
    const std::array<const MenuItem*, menuRowCount> byRow = itemsByRow(items);
    DBusMenuRows rows;
    // Every row is described, hidden ones included. The constructor calls this with no items, so
    // every row starts hidden.
    for (int row = 0; row < menuRowCount; ++row)
        rows[static_cast<std::size_t>(row)]
            = rowProperties(static_cast<MenuRow>(row), byRow[static_cast<std::size_t>(row)]);
    return rows;
}

DBusMenuChanges dbusMenuChanges(const DBusMenuRows& before, const DBusMenuRows& after)
{
    DBusMenuChanges changes;
    // Every row is compared here, whereas tellChanges compares only the rows marked in m_untold.
    for (int row = 0; row < menuRowCount; ++row)
        addChanges(changes, static_cast<MenuRow>(row), before[static_cast<std::size_t>(row)],
                   after[static_cast<std::size_t>(row)]);
    return changes;
}

// m_told starts equal to m_current with no row marked, so the first read by a desktop finds all
// rows hidden and nothing pending.
DBusMenu::DBusMenu(QObject* parent)
    : QObject(parent)
    , m_current(dbusMenuRows({}))
    , m_told(m_current)
{
    registerStatusNotifierTypes();
}

void DBusMenu::setItems(const std::vector<MenuItem>& items)
{
    // A key changes two or three lines: only those are described anew and compared.
    const std::array<const MenuItem*, menuRowCount> byRow = itemsByRow(items);
    for (std::size_t row = 0; row < byRow.size(); ++row) {
        const MenuItem* shown = byRow[row];
        std::optional<MenuItem>& last = m_items[row];
        // A row counts as unchanged when it was hidden and still is, or when its item compares
        // equal to the stored one. A row that was shown and is now hidden has a stored value, so
        // it falls through and is rebuilt.
        if (shown == nullptr ? !last.has_value() : last == *shown)
            continue;
        last = shown == nullptr ? std::nullopt : std::optional<MenuItem>(*shown);
        m_current[row] = rowProperties(static_cast<MenuRow>(row), shown);
        m_untold.set(row);
    }
    // Changes go out at once if the desktop never announced an opening or has the menu open;
    // otherwise the marks accumulate until "opened" or forgetHost.
    if (!m_hostAnnouncesOpening || m_open)
        tellChanges();
}

void DBusMenu::forgetHost()
{
    m_hostAnnouncesOpening = false;
    m_open = false;
    // Whatever was held back while the old desktop had the menu closed goes out now.
    tellChanges();
}

void DBusMenu::tellChanges()
{
    if (m_untold.none())
        return;
    DBusMenuChanges changes;
    for (std::size_t row = 0; row < m_untold.size(); ++row) {
        if (m_untold.test(row))
            addChanges(changes, static_cast<MenuRow>(row), m_told[row], m_current[row]);
    }
    // Copying all of m_current is correct because every change to m_current also sets its row's
    // mark, so unmarked rows already match.
    m_told = m_current;
    m_untold.reset();
    // A marked row can end up equal to what was told, for example a label that goes from "3" to
    // "4" and back before a telling; an empty difference sends no signal.
    if (!changes.isEmpty())
        emit ItemsPropertiesUpdated(changes.updated, changes.removed);
}

QVariantMap DBusMenu::propertiesOf(int id, const QStringList& names) const
{
    // The root's only property says that its children form a submenu.
    if (id == 0)
        return only({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, names);
    const std::optional<MenuRow> row = menuRowOfDBusMenuId(id);
    if (!row)
        return {};
    return only(m_current[static_cast<std::size_t>(*row)], names);
}

uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, DBusMenuLayoutItem& layout)
{
    emit aboutToShow();
    layout = {parentId, propertiesOf(parentId, propertyNames), {}};
    // With any depth other than 0, the root's children are all rows, hidden ones included, so the
    // layout never changes. Having read every row, the desktop is up to date and all marks clear.
    // A depth of 0, or a nonzero parentId, returns that single item without children and clears
    // nothing.
    if (parentId == 0) {
        if (recursionDepth != 0) {
            for (int row = 0; row < menuRowCount; ++row) {
                const int id = dbusMenuId(static_cast<MenuRow>(row));
                layout.children.push_back({id, propertiesOf(id, propertyNames), {}});
            }
            m_told = m_current;
            m_untold.reset();
        }
    }
    return layoutRevision;
}

DBusMenuItemPropertiesList DBusMenu::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
{
    emit aboutToShow();
    DBusMenuItemPropertiesList items;
    const auto add = [&](int id) {
        if (const std::optional<MenuRow> row = menuRowOfDBusMenuId(id)) {
            items.push_back({id, propertiesOf(id, propertyNames)});
            // The desktop now has this row's current map, so only this row's mark clears; other
            // pending rows stay marked. Invalid ids, including 0, are dropped without an error.
            m_told[static_cast<std::size_t>(*row)] = m_current[static_cast<std::size_t>(*row)];
            m_untold.reset(static_cast<std::size_t>(*row));
        }
    };
    if (ids.isEmpty()) {
        for (int row = 0; row < menuRowCount; ++row)
            add(dbusMenuId(static_cast<MenuRow>(row)));
    }
    // With an empty ids list this loop does nothing, since the rows were already added above.
    for (int id : ids)
        add(id);
    return items;
}

QDBusVariant DBusMenu::GetProperty(int id, const QString& name)
{
    // An unknown id or a missing property both give an invalid variant. A caller outside D-Bus
    // gets an empty string instead of an error.
    const QVariant value = propertiesOf(id, {name}).value(name);
    // An empty variant cannot go over D-Bus: the caller would wait for an answer in vain.
    if (!value.isValid() && calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no property %1 on item %2").arg(name).arg(id));
    return QDBusVariant(value.isValid() ? value : QVariant(QString()));
}

void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    // The data and timestamp are not used. The result for an unknown id is dropped because Event
    // has no reply value.
    handleEvent(id, eventId);
}

QList<int> DBusMenu::EventGroup(const DBusMenuEventList& events)
{
    // Only ids that name no row are collected; id 0 is always accepted.
    QList<int> idErrors;
    for (const DBusMenuEvent& event : events) {
        if (!handleEvent(event.id, event.eventId))
            idErrors.push_back(event.id);
    }
    return idErrors;
}

bool DBusMenu::handleEvent(int id, const QString& eventId)
{
    // "opened" records that this desktop announces openings and sends whatever was held back.
    // "closed" only clears m_open, so later setItems calls hold their changes. Other root events
    // are accepted and ignored.
    if (id == 0) {
        if (eventId == QLatin1String("opened")) {
            m_hostAnnouncesOpening = true;
            m_open = true;
            emit aboutToShow();
            tellChanges();
        } else if (eventId == QLatin1String("closed")) {
            m_open = false;
        }
        return true;
    }
    const std::optional<MenuRow> row = menuRowOfDBusMenuId(id);
    if (!row)
        return false;
    // A desktop that has not caught up may offer an item that is gone by now, such as "End session" of a session
    // that has just run out: only what the menu shows now can be chosen.
    const QVariantMap& properties = m_current[static_cast<std::size_t>(*row)];
    // Only "clicked" acts, and it is checked against the current map, so a hidden or disabled item
    // is ignored even though the event is reported as handled.
    if (eventId == QLatin1String("clicked") && properties.value(visibleKey).toBool()
        && properties.value(enabledKey).toBool())
        emit activated(*row);
    return true;
}

bool DBusMenu::AboutToShow(int id)
{
    emit aboutToShow();
    if (id != 0 && !menuRowOfDBusMenuId(id))
        return false;
    // The answer is whether any row is pending, whichever valid id was asked about.
    return m_untold.any();
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    emit aboutToShow();
    QList<int> updatesNeeded;
    const bool changed = m_untold.any();
    // If any row is pending, every valid id, 0 included, needs an update; otherwise none does.
    // Unknown ids go to idErrors either way.
    for (int id : ids) {
        if (id != 0 && !menuRowOfDBusMenuId(id))
            idErrors.push_back(id);
        else if (changed)
            updatesNeeded.push_back(id);
    }
    return updatesNeeded;
}
