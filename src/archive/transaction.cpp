/*
 * open_ records a BEGIN that succeeded and has not ended yet. commit() and rollback() clear it
 * first, so the destructor rolls back only what is still open.
 */
#include "archive/transaction.h"

#include "archive/database.h"

namespace tns::archive {

Transaction::Transaction(Database& db, Lock lock) : db_(db)
{
    open_ = db_.begin(lock == Lock::Immediate);
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit()
{
    if (!open_)
        return false;
    open_ = false;
    return db_.commit(); // rolls back what it could not commit
}

void Transaction::rollback()
{
    if (!open_)
        return;
    open_ = false;
    db_.rollback();
}

} // namespace tns::archive
