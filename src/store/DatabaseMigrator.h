#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}
class DatabaseQueue;

// Applies named migrations once each, in the order they were registered, and records every applied one in the
// table grdb_migrations of the same file: the table that data files written by earlier versions already hold, so
// a file that records a migration is never migrated again.
class DatabaseMigrator {
public:
    using Migration = std::function<void(SQLite::Database&)>;

    void registerMigration(std::string identifier, Migration migration);

    // Each migration runs in its own transaction, together with the row that records it; foreign keys are
    // checked once before that transaction commits. A failing migration is rolled back, and the error ends the
    // run.
    void migrate(DatabaseQueue& queue) const;

private:
    std::vector<std::pair<std::string, Migration>> m_migrations;
};
