-- Rows of the target that the demo prints after the run (files show_*.sql in
-- name order): one query per line, each under the heading of the
-- "-- title:" line before it. Queries run on the target (DEMO_TGT); a line
-- "-- dsn: NAME" switches the data source for the queries after it.
-- title: Tenants of the target (ZCS112MND)
SELECT MNDLIZ, MNDNUM, MNDSCH FROM ZCS112MND ORDER BY MNDLIZ;
-- title: Terminals that arrived (Zcs1140Trm: name, type, page/column/row, tenant, origin)
SELECT TrmNam, TrmMod, TrmSei, TrmSpa, TrmZei, TrmLiz, TrmMnd, TrmErf FROM Zcs1140Trm ORDER BY TrmNam;
-- title: Readers that arrived (Zcs401Zls: terminal, reader, address, page/column/row, origin)
SELECT ZlsTrm, ZlsLes, ZlsAdr, ZlsSei, ZlsSpa, ZlsZei, ZlsErf FROM Zcs401Zls ORDER BY ZlsTrm, ZlsLes;
