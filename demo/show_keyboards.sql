-- Keyboard tables and keys of the target after the run, one copy per tenant.
-- title: Keyboard tables that arrived (Zcs110Ttb: name, text, art, tas, type, otx, tenant, origin)
SELECT TtbNam, TtbTxt, TtbArt, TtbTas, TtbTtp, TtbOtx, TtbLiz, TtbMnd, TtbErf FROM Zcs110Ttb ORDER BY TtbNam, TtbLiz, TtbMnd;
-- title: Keys that arrived (Zcs112Tta: table, type, key, position, text, aps, tav, date, tenant)
SELECT TtaNum, TtaTyp, TtaTas, TtaPos, TtaTxt, TtaAps, TtaTav, TtaDat, TtaLiz, TtaMnd FROM Zcs112Tta ORDER BY TtaNum, TtaPos, TtaLiz, TtaMnd;
