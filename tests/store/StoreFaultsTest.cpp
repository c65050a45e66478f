#include "StoreFixture.h"

#include "store/DatabaseError.h"
#include "support/FileText.h"
#include "support/HeldFile.h"
#include "support/ImmutablePath.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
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

// Makes a write that must find the data file deleted or replaced, and gives what the store says of the file at its
// place: nothing when it opened it, else why it could not.
std::optional<std::string> writeFindingTheFileMoved(Database& db, std::int64_t sessionID)
{
    try {
        db.incrementCounts(sessionID, counts(0, 1));
    } catch (const DataFileMoved& error) {
        EXPECT_EQ(error.code(), SQLITE_READONLY);
        EXPECT_EQ(error.extendedCode(), SQLITE_READONLY_DBMOVED);
        return error.reopenFailure();
    }
    ADD_FAILURE() << "the write did not find the file moved";
    return "written";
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

// SQLite opens a file it may not write for reading only, without a word; the store must not open such a file, or
// every write would fail later.
TEST_F(StoreFaults, AFileThatCanOnlyBeReadDoesNotOpenAndStaysAsItWas)
{
    seed();
    const std::string before = fileText(dataFile());
    const std::string readOnly = "SQLite error 8: file is read-only";
    const auto openingFails = [&] {
        try {
            Database opened(dataFile());
            return std::string("it opened");
        } catch (const DatabaseError& error) {
            return std::string(error.what());
        }
    };

    // A mode without write permission, for a user without root's powers.
    ASSERT_EQ(::chmod(dataFile().c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dataFile().parent_path().c_str(), 0755), 0);
    const int status = runWithoutRootPowers([&] { return openingFails() == readOnly ? 0 : 1; });
    EXPECT_EQ(status, 0) << "it opened, or failed for another reason";
    ASSERT_EQ(::chmod(dataFile().c_str(), 0644), 0);

    // The immutable flag, which holds for root too.
    {
        const ImmutablePath immutable(dataFile());
        if (immutable.available()) {
            EXPECT_EQ(openingFails(), readOnly);
        }
    }
    EXPECT_EQ(fileText(dataFile()), before);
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

        EXPECT_EQ(writeFindingTheFileMoved(db(), id), std::nullopt) << "the file at its place was not opened";
        const auto next = db().startSession(std::nullopt, std::nullopt);
        EXPECT_EQ(queryInt("SELECT count(*) FROM sessions WHERE id = " + std::to_string(next)), 1);
        EXPECT_EQ(queryText("SELECT group_concat(session_id || kind || count) FROM key_counts"),
                  replaced ? std::to_string(id) + "backspace1," + std::to_string(id) + "other9" : "");
    }
}

TEST_F(StoreFaults, AFileReplacedByOneThatCannotBeOpenedIsLeftAndEachOperationSaysWhyUntilItCanBeOpened)
{
    const auto id = seed();
    const auto replacement = dataFile().parent_path() / "replacement";
    std::ofstream(replacement) << "not a database, but long enough for SQLite to read a header from it and refuse it";
    std::filesystem::rename(replacement, dataFile());
    const std::string notADatabase = "SQLite error 26: file is not a database";

    EXPECT_EQ(writeFindingTheFileMoved(db(), id), notADatabase);

    // The store holds no file now: reads and writes, also those that wait for a held file, say why the file at its
    // place does not open, and not that a file was moved.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"startSession", [&] { db().startSession(std::nullopt, std::nullopt); }},
        {"sessionStats", [&] { db().sessionStats(); }},
        {"endSession, waiting",
         [&] {
             const Database::HeldFileWait wait(db(), std::chrono::milliseconds(10));
             db().endSession(id);
         }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        try {
            operation();
            ADD_FAILURE() << "the operation should fail";
        } catch (const DataFileMoved& error) {
            ADD_FAILURE() << "reported as moved again: " << error.what();
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.what(), notADatabase);
        }
    }

    // Once the file is gone, the next operation makes it anew.
    std::filesystem::remove(dataFile());
    const auto next = db().startSession(std::nullopt, std::nullopt);
    EXPECT_EQ(queryInt("SELECT count(*) FROM sessions WHERE id = " + std::to_string(next)), 1);
}

TEST_F(StoreFaults, ADataFolderMadeAnewIsAnnouncedOnceBeforeTheFileInItIsOpened)
{
    const auto id = seed();
    std::vector<bool> fileThereWhenAnnounced;
    db().setOnFolderMade([&] { fileThereWhenAnnounced.push_back(std::filesystem::exists(dataFile())); });
    std::filesystem::remove_all(dataFile().parent_path());

    EXPECT_THROW(db().recordStreak(id, 2, 1.0), DataFileMoved);
    EXPECT_TRUE(std::filesystem::exists(dataFile()));
    db().startSession(std::nullopt, std::nullopt);
    EXPECT_EQ(fileThereWhenAnnounced, std::vector<bool>{false});
}
