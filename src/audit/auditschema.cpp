#include "audit/auditschema.h"

namespace ward::audit {

QStringList AppendOnlyRules(bool sqlite) {
    if (sqlite) {
        return {QStringLiteral("CREATE TRIGGER IF NOT EXISTS Audit.tr_audittrail_no_update BEFORE UPDATE ON"
                               " tbAuditTrail BEGIN SELECT RAISE(ABORT, 'The audit trail is append-only.'); END"),
                QStringLiteral("CREATE TRIGGER IF NOT EXISTS Audit.tr_audittrail_no_delete BEFORE DELETE ON"
                               " tbAuditTrail BEGIN SELECT RAISE(ABORT, 'The audit trail is append-only.'); END")};
    }
    return {QStringLiteral("CREATE OR REPLACE FUNCTION Audit.refuse_change() RETURNS trigger LANGUAGE plpgsql AS"
                           " $$ BEGIN RAISE EXCEPTION 'The audit trail is append-only.'; END $$"),
            QStringLiteral("CREATE OR REPLACE TRIGGER tr_audittrail_no_change BEFORE UPDATE OR DELETE ON"
                           " Audit.tbAuditTrail FOR EACH ROW EXECUTE FUNCTION Audit.refuse_change()"),
            QStringLiteral("CREATE OR REPLACE TRIGGER tr_audittrail_no_truncate BEFORE TRUNCATE ON"
                           " Audit.tbAuditTrail FOR EACH STATEMENT EXECUTE FUNCTION Audit.refuse_change()")};
}

} // namespace ward::audit
