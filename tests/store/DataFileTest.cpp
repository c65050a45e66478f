/*
 * Tests where the store keeps its data file, what a first start writes into it, that later starts
 * keep it, and how files that are not its own fail without being changed. The helpers open their
 * own read-only SQLite connections, so they can inspect sqlite_master after the store's Database
 * has closed. openingError turns the constructor's DatabaseError into a value the tests compare.
 * DataFileValues uses StoreFixture's settable clock and raw connection to check how instants are
 * stored and how deletes cascade.
 */
#include "StoreFixture.h"

#include "store/DatabaseError.h"
#include "support/EnvironmentVariable.h"
#include "support/FileText.h"

#include <fstream>

namespace {

// Each row is "type name", sorted by name so the expected lists do not depend on creation order.
// SQLite's own objects such as sqlite_sequence and the autoindexes are included.
std::vector<std::string> schemaObjects(const std::filesystem::path& file)
{
    SQLite::Database connection(file, SQLite::OPEN_READONLY);
    SQLite::Statement select(connection, "SELECT type || ' ' || name FROM sqlite_master ORDER BY name");
    std::vector<std::string> objects;
    while (select.executeStep())
        objects.push_back(select.getColumn(0).getString());
    return objects;
}

// Returns the CREATE statement as sqlite_master keeps it, so comparing it checks quoting and
// column order as well as columns. Returns an empty string when no such table exists.
std::string tableSql(const std::filesystem::path& file, const std::string& table)
{
    SQLite::Database connection(file, SQLite::OPEN_READONLY);
    SQLite::Statement select(connection, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
    select.bind(1, table);
    return select.executeStep() ? select.getColumn(0).getString() : std::string();
}

// A file as other software (or an older morlindo) left it.
void writeFile(const std::filesystem::path& file, std::initializer_list<const char*> statements)
{
    // OPEN_CREATE makes the file if it is absent, and each statement commits on its own. The
    // connection closes when the function returns, so the file is complete before the store opens
    // it.
    SQLite::Database connection(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (const char* statement : statements)
        connection.exec(statement);
}

// The error that opening the store on `file` fails with; none when it opens.
std::optional<DatabaseError> openingError(const std::filesystem::path& file)
{
    // The Database is built and destroyed inside the try. Only DatabaseError is caught, so other
    // exceptions, such as filesystem_error, still reach the test.
    try {
        Database db(file);
    } catch (const DatabaseError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

// fileURL only computes the path; no data folder appears. It gives the same path once the folder
// exists.
TEST(DataFile, FileURLIsInTheXdgDataHomeAndCreatesNothing)
{
    TempDir home;
    const EnvironmentVariable dataHome("XDG_DATA_HOME", (home / "data").string());

    const auto location = Database::fileURL();
    EXPECT_EQ(location, home / "data" / "morlindo" / "morlindo.sqlite");
    EXPECT_FALSE(std::filesystem::exists(home / "data"));

    std::filesystem::create_directories(home / "data" / "morlindo");
    EXPECT_EQ(Database::fileURL(), location);
}

// An empty or relative XDG_DATA_HOME is ignored just as an unset one is, and the path falls back
// to $HOME/.local/share.
TEST(DataFile, FileURLFallsBackToTheHomeFolder)
{
    TempDir home;
    const EnvironmentVariable homeFolder("HOME", home.path().string());
    EnvironmentVariable dataHome("XDG_DATA_HOME", std::nullopt);

    for (const char* xdg : {"", "relative/data"}) {
        dataHome.set(xdg);
        EXPECT_EQ(Database::fileURL(), home / ".local" / "share" / "morlindo" / "morlindo.sqlite")
            << "XDG_DATA_HOME=\"" << xdg << '"';
    }
    dataHome.set(std::nullopt);
    EXPECT_EQ(Database::fileURL(), home / ".local" / "share" / "morlindo" / "morlindo.sqlite");
}

// The default constructor creates the whole chain data/morlindo/morlindo.sqlite under
// XDG_DATA_HOME.
TEST(DataFile, FirstStartCreatesFolderFileAndSchema)
{
    TempDir home;
    const EnvironmentVariable dataHome("XDG_DATA_HOME", (home / "data").string());

    Database db;

    const auto file = home / "data" / "morlindo" / "morlindo.sqlite";
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    // By name: "grdb_migrations" < "key_counts" < "sessions" < "sqlite_autoindex…" <
    // "sqlite_sequence" < "streaks". sqlite_sequence exists because of AUTOINCREMENT. The
    // autoindexes back the two primary keys that are not rowids.
    EXPECT_EQ(schemaObjects(file),
              (std::vector<std::string>{
                  "table grdb_migrations",
                  "table key_counts",
                  "table sessions",
                  "index sqlite_autoindex_grdb_migrations_1",
                  "index sqlite_autoindex_key_counts_1",
                  "table sqlite_sequence",
                  "table streaks",
              }));
    EXPECT_EQ(tableSql(file, "sessions"),
              R"(CREATE TABLE "sessions" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "started_at" DATETIME NOT NULL, )"
              R"("ended_at" DATETIME, "label" TEXT, "target_seconds" INTEGER))");
    EXPECT_EQ(tableSql(file, "key_counts"),
              R"(CREATE TABLE "key_counts" ("session_id" INTEGER NOT NULL REFERENCES "sessions"("id") ON DELETE )"
              R"(CASCADE, "kind" TEXT NOT NULL, "count" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY ("session_id", )"
              R"("kind")))");
    EXPECT_EQ(tableSql(file, "streaks"),
              R"(CREATE TABLE "streaks" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "session_id" INTEGER NOT NULL )"
              R"(REFERENCES "sessions"("id") ON DELETE CASCADE, "length" INTEGER NOT NULL, "duration_ms" INTEGER )"
              R"(NOT NULL))");

    SQLite::Database connection(file, SQLite::OPEN_READONLY);
    // Exactly one migration is recorded. The "delete" journal mode leaves no WAL side files next
    // to the data file.
    EXPECT_EQ(connection.execAndGet("SELECT group_concat(identifier) FROM grdb_migrations").getString(), "v1");
    EXPECT_EQ(connection.execAndGet("PRAGMA journal_mode").getString(), "delete");
    for (const char* table : {"sessions", "key_counts", "streaks"})
        EXPECT_EQ(connection.execAndGet(std::string("SELECT count(*) FROM ") + table).getInt64(), 0) << table;
}

TEST(DataFile, SecondStartKeepsEverything)
{
    TempDir home;
    const EnvironmentVariable dataHome("XDG_DATA_HOME", (home / "data").string());
    // The inner block closes the first Database before the second opens the same file.
    std::int64_t id = 0;
    {
        Database db;
        // The 300 comes back as sessions.target_seconds, and the streak length of 12 comes back as
        // allTimeLongestStreak().count.
        id = db.startSession(std::nullopt, 300);
        db.recordStreak(id, 12, 3.5);
    }
    Database db;

    EXPECT_EQ(db.allTimeLongestStreak().count, 12);
    SQLite::Database connection(Database::fileURL(), SQLite::OPEN_READONLY);
    // Still one migration row, so the second start did not run v1 again.
    EXPECT_EQ(connection.execAndGet("SELECT count(*) FROM grdb_migrations").getInt64(), 1);
    EXPECT_EQ(connection.execAndGet("SELECT target_seconds FROM sessions").getInt64(), 300);
    // The new id is larger than the old one, as AUTOINCREMENT does not reuse ids.
    EXPECT_GT(db.startSession(std::nullopt, std::nullopt), id);
}

// The store trusts the "v1" record. It creates none of the missing tables even though they are
// absent.
TEST(DataFile, AFileThatRecordsV1IsNotMigratedAgain)
{
    TempDir folder;
    const auto file = folder / "morlindo.sqlite";
    writeFile(file,
              {"CREATE TABLE grdb_migrations (identifier TEXT NOT NULL PRIMARY KEY)",
               "INSERT INTO grdb_migrations VALUES ('v1')"});

    EXPECT_FALSE(openingError(file).has_value());

    // Had "v1" run, its tables would be there.
    EXPECT_EQ(schemaObjects(file),
              (std::vector<std::string>{"table grdb_migrations", "index sqlite_autoindex_grdb_migrations_1"}));
}

// v1's CREATE TABLE "sessions" clashes with the foreign table and fails with SQLite error 1.
TEST(DataFile, ATableWithoutTheMigrationRecordFailsTheStartAndIsLeftAlone)
{
    TempDir folder;
    const auto file = folder / "morlindo.sqlite";
    writeFile(
        file,
        {"CREATE TABLE sessions (id INTEGER PRIMARY KEY, note TEXT)", "INSERT INTO sessions (note) VALUES ('mine')"});

    const auto error = openingError(file);
    ASSERT_TRUE(error.has_value()) << "the start should fail";
    EXPECT_EQ(error->code(), 1);
    EXPECT_STREQ(error->what(), "SQLite error 1: table \"sessions\" already exists");

    // The bookkeeping table stays behind. No migration record and no other v1 table is left, and
    // the foreign row is untouched.
    EXPECT_EQ(schemaObjects(file),
              (std::vector<std::string>{"table grdb_migrations", "table sessions",
                                        "index sqlite_autoindex_grdb_migrations_1"}));
    SQLite::Database connection(file, SQLite::OPEN_READONLY);
    EXPECT_EQ(connection.execAndGet("SELECT count(*) FROM grdb_migrations").getInt64(), 0);
    EXPECT_EQ(connection.execAndGet("SELECT note FROM sessions").getString(), "mine");
}

// With XDG_DATA_HOME at home, the store needs home/morlindo to be a folder. The regular file there
// makes folder creation throw filesystem_error rather than DatabaseError, so openingError cannot
// be used here.
TEST(DataFile, ARegularFileWhereTheFolderShouldBeFailsAtTheFolderStep)
{
    TempDir home;
    const EnvironmentVariable dataHome("XDG_DATA_HOME", home.path().string());
    std::ofstream(home / "morlindo") << "not a folder";

    EXPECT_THROW(Database db, std::filesystem::filesystem_error);
    EXPECT_EQ(fileText(home / "morlindo"), "not a folder");
}

// 4096 bytes of 'x' lack SQLite's header, so SQLite refuses the file with error 26. The bytes are
// not overwritten or removed.
TEST(DataFile, AFileThatIsNoDatabaseFailsWithSqlitesErrorAndStaysAsItWas)
{
    TempDir folder;
    const auto file = folder / "morlindo.sqlite";
    const std::string notes(4096, 'x');
    std::ofstream(file, std::ios::binary) << notes;

    const auto error = openingError(file);
    ASSERT_TRUE(error.has_value()) << "the start should fail";
    EXPECT_EQ(error->code(), 26);
    EXPECT_STREQ(error->what(), "SQLite error 26: file is not a database");
    EXPECT_EQ(fileText(file), notes);
}

// Opening a given path does not create its parent folders, unlike the default constructor. SQLite
// fails with error 14, its cannot-open code.
TEST(DataFile, AFolderThatCannotHoldTheFileFailsWithSqlitesError)
{
    TempDir folder;
    const auto error = openingError(folder / "missing" / "morlindo.sqlite");
    ASSERT_TRUE(error.has_value()) << "the start should fail";
    EXPECT_EQ(error->code(), 14);
}

class DataFileValues : public StoreFixture { };

TEST_F(DataFileValues, InstantsAreStoredAsUtcTextAndReadBackToTheMillisecond)
{
    // 23:30 in Berlin (UTC+1 in winter) is 22:30 UTC; the fraction below a millisecond is dropped.
    now = utc("2026-03-01 22:30:00.123") + std::chrono::microseconds(456);
    // `now` drives the fixture's clock, so started_at takes the instant set above.
    const auto id = db().startSession(std::nullopt, std::nullopt);
    db().incrementCounts(id, counts(0, 1));

    EXPECT_EQ(queryText("SELECT started_at FROM sessions"), "2026-03-01 22:30:00.123");
    const auto stats = db().sessionStats();
    ASSERT_EQ(stats.size(), 1u);
    // Read back, the instant equals the millisecond value: the 456 µs are gone.
    EXPECT_EQ(stats[0].date, utc("2026-03-01 22:30:00.123"));
}

TEST_F(DataFileValues, DeletingASessionDeletesItsCountsAndStreaks)
{
    const auto id = db().startSession(std::nullopt, std::nullopt);
    db().incrementCounts(id, counts(0, 4));
    db().recordStreak(id, 4, 1.0);

    auto connection = rawConnection();
    // SQLite leaves foreign keys unenforced on each new connection. This one must switch them on,
    // or the ON DELETE CASCADE clauses would not run.
    connection.exec("PRAGMA foreign_keys = ON");
    connection.exec("DELETE FROM sessions");

    EXPECT_EQ(queryInt("SELECT count(*) FROM key_counts"), 0);
    EXPECT_EQ(queryInt("SELECT count(*) FROM streaks"), 0);
}
