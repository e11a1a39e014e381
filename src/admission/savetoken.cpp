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
    // A token holds hexadecimal digits and dashes only, none of them special to LIKE.
    Statement saved(connection,
                    QStringLiteral("SELECT Seq FROM %1 WHERE IDNum = :id AND Action = :action AND "
                                   "Details LIKE :token")
                        .arg(audit::TrailTable(connection)));
    saved.bind(QStringLiteral(":id"), admissionNumber)
        .bind(QStringLiteral(":action"), audit::ActionName(audit::Action::AdmissionSaved))
        .bind(QStringLiteral(":token"), u'%' + SaveTokenDetail(token) + u'%')
        .exec();
    const bool landed = saved.next();
    transaction.commit();
    return landed;
}

} // namespace ward::admission
