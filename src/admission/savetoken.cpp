#include "admission/savetoken.h"

#include "audit/auditentry.h"
#include "audit/audittrail.h"
#include "db/connection.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "startup/admissionlock.h"

#include <QUuid>

namespace ward::admission {

QString NewSaveToken() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString SaveTokenDetail(const QString& token) {
    return QStringLiteral("save token ") + token;
}

bool SaveLanded(const DbConnection& connection, const QString& admissionNumber, const QString& token) {
    Transaction transaction(connection);
    transaction.serializeWriters(AdmissionLockKey(admissionNumber));
    // A token holds hexadecimal digits and dashes only, none of them special to LIKE. The row
    // may not be linked into the chain yet.
    Statement saved(connection,
                    QStringLiteral("SELECT 1 FROM %1 WHERE IDNum = :id AND Action = :action AND "
                                   "Details LIKE :token")
                        .arg(audit::RecordedRows(connection)));
    saved.bind(QStringLiteral(":id"), admissionNumber)
        .bind(QStringLiteral(":action"), audit::ActionName(audit::Action::AdmissionSaved))
        .bind(QStringLiteral(":token"), u'%' + SaveTokenDetail(token) + u'%')
        .exec();
    const bool landed = saved.next();
    // Its commit's answer was lost, and with it the linking that follows a commit.
    if (landed) audit::LinkAfterTransaction(connection);
    transaction.commit();
    return landed;
}

} // namespace ward::admission
