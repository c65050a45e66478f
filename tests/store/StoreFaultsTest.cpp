#include "StoreFixture.h"

#include "store/DatabaseError.h"
#include "support/HeldFile.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

// Tries every write the engine makes and gives the names of those that did not fail with `code`.
std::vector<std::string> writesNotFailingWith(Database& db, std::int64_t sessionID, int code)
{
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"startSession", [&] { db.startSession(std::nullopt, 300); }},
        {"endSession", [&] { db.endSession(sessionID); }},
        {"incrementCounts", [&] { db.incrementCounts(sessionID, counts(1, 1)); }},
        {"recordStreak", [&] { db.recordStreak(sessionID, 3, 1.0); }},
    };
    std::vector<std::string> unexpected;
    for (const auto& [name, write] : writes) {
        try {
            write();
            unexpected.push_back(name);
        } catch (const DatabaseError& error) {
            if (error.code() != code)
                unexpected.push_back(std::string(name) + ": " + error.what());
        }
    }
    return unexpected;
}

// Runs `body` in a child process without root's powers (root writes to read-only files regardless) and gives
// its exit status.
int runWithoutRootPowers(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

} // namespace

class StoreFaults : public StoreFixture {
protected:
    // A session with some history, and a fingerprint of every row to compare with after a failed write.
    std::int64_t seed()
    {
        const auto id = db().startSession(std::nullopt, std::nullopt);
        db().incrementCounts(id, counts(1, 9));
        db().recordStreak(id, 9, 2.5);
        return id;
    }

    std::string fingerprint() const
    {
        return queryText("SELECT (SELECT group_concat(id || started_at || ifnull(ended_at, '-')) FROM sessions) || '|' "
                         "|| (SELECT group_concat(session_id || kind || count) FROM key_counts) || '|' "
                         "|| (SELECT group_concat(id || ':' || length || ':' || duration_ms) FROM streaks)");
    }
};

TEST_F(StoreFaults, WritesForAnUnknownSessionFailOnTheForeignKeyAndWriteNothing)
{
    const auto id = seed();
    const auto before = fingerprint();

    for (auto write : {std::function<void()>([&] { db().incrementCounts(id + 1, counts(2, 3)); }),
                       std::function<void()>([&] { db().recordStreak(id + 1, 4, 1.0); })}) {
        try {
            write();
            ADD_FAILURE() << "the write should fail";
        } catch (const DatabaseError& error) {
            EXPECT_STREQ(error.what(), "SQLite error 19: FOREIGN KEY constraint failed");
        }
    }
    EXPECT_EQ(fingerprint(), before);

    // Nothing to write, nothing to fail.
    EXPECT_NO_THROW(db().incrementCounts(id + 1, KeyCounts{}));
}

TEST_F(StoreFaults, CountsOfOneCallReachTheFileAllTogetherOrNotAtAll)
{
    const auto id = seed();
    const auto before = fingerprint();
    {
        auto connection = rawConnection();
        connection.exec("CREATE TRIGGER refuse_other BEFORE UPDATE ON key_counts WHEN NEW.kind = 'other' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

    EXPECT_THROW(db().incrementCounts(id, counts(5, 5)), DatabaseError);
    EXPECT_EQ(fingerprint(), before) << "the backspace upsert ran before the failing one and must be rolled back";

    // The connection is usable afterwards: the failed transaction is gone.
    EXPECT_NO_THROW(db().incrementCounts(id, counts(5, 0)));
    EXPECT_EQ(queryInt("SELECT count FROM key_counts WHERE kind = 'backspace'"), 6);
}

TEST_F(StoreFaults, AFileLockedByAnotherWriterFailsAtOnceWithBusyAndStaysWhole)
{
    const auto id = seed();
    const auto before = fingerprint();

    auto other = rawConnection();
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO sessions (started_at) VALUES ('2026-05-04 11:00:00.000')");

    EXPECT_EQ(writesNotFailingWith(db(), id, 5), std::vector<std::string>{});
    // Reading goes on while the other writer has not committed.
    EXPECT_EQ(db().allTimeLongestStreak().count, 9);

    other.exec("ROLLBACK");
    EXPECT_EQ(fingerprint(), before);

    // Once the lock is gone, writing works again.
    db().incrementCounts(id, counts(0, 1));
    EXPECT_EQ(queryInt("SELECT count FROM key_counts WHERE kind = 'other'"), 10);
}

TEST_F(StoreFaults, AReadOnlyFileOpensButEveryWriteFailsAndChangesNothing)
{
    const auto id = seed();
    const auto before = fingerprint();
    ASSERT_EQ(::chmod(dataFile().c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dataFile().parent_path().c_str(), 0755), 0);

    const int status = runWithoutRootPowers([&] {
        try {
            Database readOnly(dataFile());
            if (!writesNotFailingWith(readOnly, id, 8).empty()) // SQLITE_READONLY
                return 1;
            return readOnly.allTimeLongestStreak().count == 9 ? 0 : 2;
        } catch (...) {
            return 3;
        }
    });

    EXPECT_EQ(status, 0) << "1: a write did not fail with SQLITE_READONLY, 2: reading failed, 3: opening failed";
    EXPECT_EQ(fingerprint(), before);
}

TEST_F(StoreFaults, OpeningWaitsForAFileThatAnotherProgramHoldsWhileWritesDoNot)
{
    const auto id = seed();
    {
        // No one else can even read the file until it lets go.
        HeldFile held(dataFile(), HeldFile::Kind::exclusive, thisThread());
        Database opened(dataFile());
        EXPECT_TRUE(held.letGo()) << "opening did not wait for the file";
        EXPECT_EQ(opened.allTimeLongestStreak().count, 9);
    }
    HeldFile reader(dataFile(), HeldFile::Kind::read, thisThread());
    EXPECT_EQ(writesNotFailingWith(db(), id, SQLITE_BUSY), std::vector<std::string>{});
    EXPECT_FALSE(reader.letGo()) << "a write waited for the file";
}

TEST_F(StoreFaults, AFileDeletedOrReplacedFailsTheWriteThatFindsItAndTheNextReachesTheFileAtItsPlace)
{
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        const auto id = seed();
        if (replaced) {
            std::filesystem::copy_file(dataFile(), dataFile().parent_path() / "copy.sqlite");
            std::filesystem::rename(dataFile().parent_path() / "copy.sqlite", dataFile());
        } else {
            std::filesystem::remove(dataFile());
        }

        try {
            db().incrementCounts(id, counts(0, 1));
            ADD_FAILURE() << "the write should fail";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), SQLITE_READONLY);
            EXPECT_EQ(error.extendedCode(), SQLITE_READONLY_DBMOVED);
        }
        const auto next = db().startSession(std::nullopt, std::nullopt);
        EXPECT_EQ(queryInt("SELECT count(*) FROM sessions WHERE id = " + std::to_string(next)), 1);
        EXPECT_EQ(queryText("SELECT group_concat(session_id || kind || count) FROM key_counts"),
                  replaced ? std::to_string(id) + "backspace1," + std::to_string(id) + "other9" : "");
    }
}
