#pragma once
// A transaction on a database's connection, rolled back unless it was
// committed: every way out of the scope that began it (an early return on a
// failed statement, an exception) undoes what it wrote.
//
//   Transaction t(db);
//   if (!t.begun() || !db.insertSession(...))
//       return false;            // rolled back here
//   return t.commit();

namespace tns::archive {

class Database;

class Transaction {
public:
    enum class Lock {
        Deferred, // the database's locks as the statements need them
        Immediate, // SQLite takes its write lock at once (PostgreSQL: as Deferred)
    };

    explicit Transaction(Database& db, Lock lock = Lock::Deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // The transaction is open (its BEGIN went through, neither commit nor
    // rollback since).
    bool begun() const { return open_; }
    // False when the commit failed (then it is rolled back, and the
    // database's failure says why) or nothing was begun.
    bool commit();
    void rollback();

private:
    Database& db_;
    bool open_ = false;
};

} // namespace tns::archive
