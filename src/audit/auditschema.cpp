#include "audit/auditschema.h"

namespace ward::audit {

namespace {
// The chain link, exactly as RowHash computes it: each field's UTF-8 length, a colon and the
// field, over all fields but the row's own hash. The lock is the one the other backends' appends
// take; it is held until the caller's transaction ends, so appends never fork the chain.
const char* const kAppendFunction = R"SQL(
CREATE OR REPLACE FUNCTION Audit.append_row(p_employee text, p_action text, p_idnum text, p_details text,
                                            p_host text, p_os_user text)
RETURNS TABLE (r_seq bigint, r_time text, r_host text, r_os_user text, r_prev text, r_hash text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v_fields text[];
  v_input text := '';
  v_field text;
BEGIN
  PERFORM pg_advisory_xact_lock(170017);
  SELECT t.Seq + 1, t.RowHash INTO r_seq, r_prev FROM Audit.tbAuditTrail t ORDER BY t.Seq DESC LIMIT 1;
  IF NOT FOUND THEN
    r_seq := 1;
    r_prev := repeat('0', 64);
  END IF;
  r_time := to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
  r_host := coalesce(p_host, '') || ' [' || coalesce(host(inet_client_addr()), 'local') || ']';
  r_os_user := coalesce(p_os_user, '') || ' (' || session_user || ')';
  v_fields := ARRAY[r_seq::text, r_time, coalesce(p_employee, ''), r_host, r_os_user, coalesce(p_action, ''),
                    coalesce(p_idnum, ''), coalesce(p_details, ''), r_prev];
  FOREACH v_field IN ARRAY v_fields LOOP
    v_input := v_input || octet_length(convert_to(v_field, 'UTF8'))::text || ':' || v_field;
  END LOOP;
  r_hash := encode(sha256(convert_to(v_input, 'UTF8')), 'hex');
  INSERT INTO Audit.tbAuditTrail (Seq, EventTime, EmployeeCode, Host, OsUser, Action, IDNum, Details, PrevHash, RowHash)
  VALUES (r_seq, r_time, coalesce(p_employee, ''), r_host, r_os_user, coalesce(p_action, ''), coalesce(p_idnum, ''),
          coalesce(p_details, ''), r_prev, r_hash);
  RETURN NEXT;
END $$)SQL";
} // namespace

QString AppendFunction() { return QStringLiteral("Audit.append_row(text, text, text, text, text, text)"); }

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
                           " Audit.tbAuditTrail FOR EACH STATEMENT EXECUTE FUNCTION Audit.refuse_change()"),
            QString::fromUtf8(kAppendFunction),
            // Functions may be called by everyone unless taken back; this one only by roles granted it.
            QStringLiteral("REVOKE ALL ON FUNCTION %1 FROM PUBLIC").arg(AppendFunction())};
}

} // namespace ward::audit
