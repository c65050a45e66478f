/*
 * Runs the registered schema migrations against a DatabaseQueue and records each one in
 * grdb_migrations. migrate first makes sure that table exists and reads the identifiers already
 * applied. Then, for each migration not yet among them, it turns foreign keys off outside any
 * transaction. In one write transaction it runs the migration, the foreign key check and the
 * insert that records it. Foreign keys are turned back on once that write ends, whether it
 * committed or threw.
 */
#include "store/DatabaseMigrator.h"

#include "store/DatabaseQueue.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>

namespace {

std::vector<std::string> appliedIdentifiers(SQLite::Database& connection)
{
    std::vector<std::string> identifiers;
    // The order of the rows is not relied on; the list is only searched.
    SQLite::Statement select(connection, "SELECT identifier FROM grdb_migrations");
    while (select.executeStep())
        identifiers.push_back(select.getColumn(0).getString());
    return identifiers;
}

void checkForeignKeys(SQLite::Database& connection)
{
    SQLite::Statement check(connection, "PRAGMA foreign_key_check");
    // foreign_key_check returns one row per violation; a single row is enough to throw, which
    // makes the enclosing write roll back the whole migration.
    if (check.executeStep())
        throw DatabaseError(SQLITE_CONSTRAINT, "FOREIGN KEY constraint failed");
}

// Foreign keys are off while a migration runs (a table may be rebuilt in steps) and checked once at its end.
// The pragma has no effect inside a transaction, so it is switched around the migration's transaction.
class ForeignKeysOff {
public:
    explicit ForeignKeysOff(DatabaseQueue& queue)
        : m_queue(queue)
    {
        m_queue.inDatabase([](SQLite::Database& connection) { connection.exec("PRAGMA foreign_keys = OFF"); });
    }
    ~ForeignKeysOff()
    {
        // tryExec rather than exec, because this destructor can run while an exception is leaving
        // and must not throw.
        m_queue.inDatabase([](SQLite::Database& connection) { connection.tryExec("PRAGMA foreign_keys = ON"); });
    }
    ForeignKeysOff(const ForeignKeysOff&) = delete;
    ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

private:
    DatabaseQueue& m_queue;
};

} // namespace

void DatabaseMigrator::registerMigration(std::string identifier, Migration migration)
{
    m_migrations.emplace_back(std::move(identifier), std::move(migration));
}

void DatabaseMigrator::migrate(DatabaseQueue& queue) const
{
    const auto applied = queue.inDatabase([](SQLite::Database& connection) {
        // Run outside any transaction, so a new file gets the table before its first migration.
        connection.exec("CREATE TABLE IF NOT EXISTS grdb_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
        return appliedIdentifiers(connection);
    });

    for (const auto& [identifier, migration] : m_migrations) {
        if (std::find(applied.begin(), applied.end(), identifier) != applied.end())
            continue;
        ForeignKeysOff foreignKeysOff(queue);
        queue.write([&](SQLite::Database& connection) {
            migration(connection);
            checkForeignKeys(connection);
            // Recorded in the same transaction as the migration, so a failure rolls back both and
            // the migration runs again next time.
            SQLite::Statement record(connection, "INSERT INTO grdb_migrations (identifier) VALUES (?)");
            record.bind(1, identifier);
            record.exec();
        });
    }
}
