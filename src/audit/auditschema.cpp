#include "audit/auditschema.h"

namespace ward::audit {

namespace {
// An audited action is first written to the journal, inside the caller's transaction, so that it
// commits or rolls back with the change it records; nothing is locked, so a workstation that
// stalls before its COMMIT holds up no one else.
const char* const kAppendFunction = R"SQL(
CREATE OR REPLACE FUNCTION Audit.append_row(p_employee text, p_action text, p_idnum text, p_details text,
                                            p_host text, p_os_user text)
RETURNS TABLE (r_key bigint, r_time text, r_host text, r_os_user text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  r_time := to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
  r_host := coalesce(p_host, '') || ' [' || coalesce(host(inet_client_addr()), 'local') || ']';
  r_os_user := coalesce(p_os_user, '') || ' (' || session_user || ')';
  INSERT INTO Audit.tbAuditJournal (EventTime, EmployeeCode, Host, OsUser, Action, IDNum, Details)
  VALUES (r_time, coalesce(p_employee, ''), r_host, r_os_user, coalesce(p_action, ''), coalesce(p_idnum, ''),
          coalesce(p_details, ''))
  RETURNING JournalKey INTO r_key;
  RETURN NEXT;
END $$)SQL";

// Moves committed journal rows, oldest first (by their time, so that the trail's times go backwards
// only where a transaction committed after a newer one was linked), to the end of the chain in a short transaction of
// its own. The chain link is exactly RowHash's: each field's UTF-8 length, a colon and the field,
// over all fields but the row's own hash. Only one linker works at a time (the advisory lock);
// the others do not wait for it but return false, and the holder's caller calls again after its
// commit, so it sees the rows they committed meanwhile. Returns whether it held the lock.
// Durable (the administrator's readers): waits for the lock, links every row it sees and commits
// as the session does. Otherwise at most a batch, committed without waiting for the disk: a crash
// loses the move and the delete together, and the journal rows, which are durable, are linked
// again.
// The journal's pages hold every row linked since the table was last vacuumed (minutes of a
// busy hospital's rows, all deleted), so the linker finds the waiting rows through the index of
// its order instead of reading those pages, at every call.
const char* const kLinkFunction = R"SQL(
CREATE OR REPLACE FUNCTION Audit.link_journal(p_durable boolean)
RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp SET enable_seqscan = off AS $$
DECLARE
  v_seq bigint;
  v_prev text;
  v_row record;
  v_keys bigint[] := '{}';
  v_fields text[];
  v_input text;
  v_field text;
  v_hash text;
BEGIN
  PERFORM 1 FROM Audit.tbAuditJournal j ORDER BY j.EventTime, j.JournalKey LIMIT 1;
  IF NOT FOUND THEN
    RETURN false;
  END IF;
  IF p_durable THEN
    PERFORM pg_advisory_xact_lock(170017);
  ELSIF pg_try_advisory_xact_lock(170017) THEN
    PERFORM set_config('synchronous_commit', 'off', true);
  ELSE
    RETURN false;
  END IF;
  PERFORM set_config('ward.audit_linking', 'on', true);
  SELECT t.Seq, t.RowHash INTO v_seq, v_prev FROM Audit.tbAuditTrail t ORDER BY t.Seq DESC LIMIT 1;
  IF NOT FOUND THEN
    v_seq := 0;
    v_prev := repeat('0', 64);
  END IF;
  FOR v_row IN SELECT j.JournalKey, j.EventTime, j.EmployeeCode, j.Host, j.OsUser, j.Action, j.IDNum, j.Details
               FROM Audit.tbAuditJournal j ORDER BY j.EventTime, j.JournalKey
               LIMIT CASE WHEN p_durable THEN NULL ELSE 1000 END LOOP
    v_seq := v_seq + 1;
    v_fields := ARRAY[v_seq::text, v_row.EventTime, v_row.EmployeeCode, v_row.Host, v_row.OsUser, v_row.Action,
                      v_row.IDNum, v_row.Details, v_prev];
    v_input := '';
    FOREACH v_field IN ARRAY v_fields LOOP
      v_input := v_input || octet_length(convert_to(v_field, 'UTF8'))::text || ':' || v_field;
    END LOOP;
    v_hash := encode(sha256(convert_to(v_input, 'UTF8')), 'hex');
    INSERT INTO Audit.tbAuditTrail (Seq, EventTime, EmployeeCode, Host, OsUser, Action, IDNum, Details, PrevHash, RowHash)
    VALUES (v_seq, v_row.EventTime, v_row.EmployeeCode, v_row.Host, v_row.OsUser, v_row.Action, v_row.IDNum,
            v_row.Details, v_prev, v_hash);
    v_prev := v_hash;
    v_keys := v_keys || v_row.JournalKey;
  END LOOP;
  -- Exactly the rows linked: a row with a lower key committed since is the next call's.
  DELETE FROM Audit.tbAuditJournal WHERE JournalKey = ANY (v_keys);
  RETURN true;
END $$)SQL";

// The journal keeps its rows until they are linked: no update, no truncation, and deletion only
// by the linker (a role that may only call the functions holds no right to change it either).
const char* const kJournalGuard = R"SQL(
CREATE OR REPLACE FUNCTION Audit.refuse_journal_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'DELETE' AND current_setting('ward.audit_linking', true) = 'on' THEN
    RETURN NULL;
  END IF;
  RAISE EXCEPTION 'The audit journal is append-only.';
END $$)SQL";

// A database of the chain-locking append: its function returned the chain link and cannot be
// replaced in place. It is renamed, so that the roles allowed to append keep that right on the new
// functions (kCarryOverGrants), and then dropped.
const char* const kSetOldAppendAside = R"SQL(
DO $$
BEGIN
  IF to_regprocedure('audit.append_row(text, text, text, text, text, text)') IS NOT NULL
     AND pg_get_function_result(to_regprocedure('audit.append_row(text, text, text, text, text, text)')) LIKE '%r_prev%' THEN
    ALTER FUNCTION Audit.append_row(text, text, text, text, text, text) RENAME TO append_row_chained;
  END IF;
END $$)SQL";

const char* const kCarryOverGrants = R"SQL(
DO $$
DECLARE
  v_old regprocedure := to_regprocedure('audit.append_row_chained(text, text, text, text, text, text)');
  v_role name;
BEGIN
  IF v_old IS NULL THEN
    RETURN;
  END IF;
  FOR v_role IN SELECT r.rolname FROM pg_proc p CROSS JOIN LATERAL aclexplode(p.proacl) a
                JOIN pg_roles r ON r.oid = a.grantee
                WHERE p.oid = v_old AND a.privilege_type = 'EXECUTE' AND a.grantee <> p.proowner LOOP
    EXECUTE format('GRANT EXECUTE ON FUNCTION Audit.append_row(text, text, text, text, text, text),'
                   ' Audit.link_journal(boolean) TO %I', v_role);
    EXECUTE format('GRANT SELECT ON Audit.tbAuditJournal TO %I', v_role);
  END LOOP;
  DROP FUNCTION Audit.append_row_chained(text, text, text, text, text, text);
END $$)SQL";
} // namespace

QString AppendFunction() { return QStringLiteral("Audit.append_row(text, text, text, text, text, text)"); }

QString LinkFunction() { return QStringLiteral("Audit.link_journal(boolean)"); }

QString JournalTable() { return QStringLiteral("Audit.tbAuditJournal"); }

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
            QStringLiteral("CREATE TABLE IF NOT EXISTS Audit.tbAuditJournal (JournalKey bigint GENERATED ALWAYS AS"
                           " IDENTITY PRIMARY KEY, EventTime TEXT NOT NULL, EmployeeCode TEXT NOT NULL, Host TEXT NOT"
                           " NULL, OsUser TEXT NOT NULL, Action TEXT NOT NULL, IDNum TEXT NOT NULL, Details TEXT NOT"
                           " NULL)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS ix_tbauditjournal_linkorder ON Audit.tbAuditJournal (EventTime,"
                           " JournalKey)"),
            QString::fromUtf8(kJournalGuard),
            QStringLiteral("CREATE OR REPLACE TRIGGER tr_auditjournal_no_change BEFORE UPDATE OR DELETE OR TRUNCATE ON"
                           " Audit.tbAuditJournal FOR EACH STATEMENT EXECUTE FUNCTION Audit.refuse_journal_change()"),
            QStringLiteral("REVOKE ALL ON Audit.tbAuditJournal FROM PUBLIC"),
            QString::fromUtf8(kSetOldAppendAside),
            QString::fromUtf8(kAppendFunction),
            QString::fromUtf8(kLinkFunction),
            // Functions may be called by everyone unless taken back; these only by roles granted them.
            QStringLiteral("REVOKE ALL ON FUNCTION %1, %2 FROM PUBLIC").arg(AppendFunction(), LinkFunction()),
            QString::fromUtf8(kCarryOverGrants)};
}

} // namespace ward::audit
