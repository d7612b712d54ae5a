-- Sample keyboard tables of the source installation. Applied after
-- schemas/<server>/source.sql and before demo/source_terminals.sql.
--   TAST01  the keyboard of the canteen terminal KANTINE, type 3689-010:
--           taken over as 3689-050
--   TAST02  the gate keyboard of TOR2, type 3672-001
--   TAST03  a keyboard without keys, type 3527-010 (not among the new
--           system's types: it keeps its own Art and its text)
--   TAST07  a keyboard no terminal uses: left out, named in the run log
-- Only the terminals of Zcs114Tsm tell which keyboard tables are in use, so
-- the terminals AUSGABE (TAST02) and INFO (TAST03) are added there.
INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmTas, TsmSal, TsmUpl, TsmDnl, TsmSpr, TsmTxt, TsmKtx, TsmKsw, TsmSta, TsmErf)
VALUES ('AUSGABE', '3672-001', 'TAST02', 'SALDO1', '15', '30', 'DE', 'Ausgabe Tor 2', 'Ausgabe', '0', '1', 'Altsystem');
INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmTas, TsmSal, TsmUpl, TsmDnl, TsmSpr, TsmTxt, TsmKtx, TsmKsw, TsmSta, TsmErf)
VALUES ('INFO', '3527-010', 'TAST03', 'SALDO1', '15', '30', 'DE', 'Infoterminal Foyer', 'Info', '0', '1', 'Altsystem');

INSERT INTO O2100TastTab (TttNam, TttTxt, TttKtx, TttSta, TttErf, TttDat, TttArt, TttTas, TttTtp)
VALUES ('TAST01', 'Kantine Kasse', 'Kantine', '1', 'Altsystem', '2019-03-01 08:00:00', '7', '2', '3689-010');
INSERT INTO O2100TastTab (TttNam, TttTxt, TttKtx, TttSta, TttErf, TttDat, TttArt, TttTas, TttTtp)
VALUES ('TAST02', 'Zutritt Tor 2', 'Tor 2', '1', 'Altsystem', '2019-03-01 08:05:00', '7', '1', '3672-001');
INSERT INTO O2100TastTab (TttNam, TttTxt, TttKtx, TttSta, TttErf, TttDat, TttArt, TttTas, TttTtp)
VALUES ('TAST03', 'Info Foyer', 'Info', '1', 'Altsystem', '2019-03-01 08:10:00', '3', '2', '3527-010');
INSERT INTO O2100TastTab (TttNam, TttTxt, TttKtx, TttSta, TttErf, TttDat, TttArt, TttTas, TttTtp)
VALUES ('TAST07', 'Pforte alt', 'Pforte', '0', 'Altsystem', '2015-01-01 08:00:00', '1', '1', '3418-010');

-- The second key's text is longer than the new system keeps (30 characters);
-- keys without Aps or Tav show what the export puts there.
INSERT INTO O2108Tta (TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf,
  TtaF01, TtaF02, TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, TtaF12, TtaFcd, TtaAps, TtaTav)
VALUES ('TAST01', '3689-010', '1', 'F1', 'E1', '1', 'Tagesgericht', '101', 'M', '2019-03-01 08:00:00', 'Altsystem',
  '1', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', 'ESS', '9', '1');
INSERT INTO O2108Tta (TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf,
  TtaF01, TtaF02, TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, TtaF12, TtaFcd, TtaAps, TtaTav)
VALUES ('TAST01', '3689-010', '1', 'F2', 'E2', '2', 'Vegetarisches Menue mit Salat und Nachtisch', '102', 'M',
  '2019-03-01 08:00:00', 'Altsystem', '0', '1', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', 'ESS', NULL, NULL);
INSERT INTO O2108Tta (TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf,
  TtaF01, TtaF02, TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, TtaF12, TtaFcd, TtaAps, TtaTav)
VALUES ('TAST01', '3689-010', '1', 'F3', 'E3', '3', 'Getraenke', '103', 'M', '2019-03-01 08:00:00', 'Altsystem',
  '0', '0', '1', '0', '0', '0', '0', '0', '0', '0', '0', '0', 'GET', NULL, ' ');
INSERT INTO O2108Tta (TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf,
  TtaF01, TtaF02, TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, TtaF12, TtaFcd, TtaAps, TtaTav)
VALUES ('TAST02', '3672-001', '0', 'K1', 'B01', '1', 'Kommen', '1', 'Z', '2019-03-01 08:05:00', 'Altsystem',
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '1', '0');
INSERT INTO O2108Tta (TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf,
  TtaF01, TtaF02, TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, TtaF12, TtaFcd, TtaAps, TtaTav)
VALUES ('TAST02', '3672-001', '0', 'K2', 'B02', '2', 'Gehen', '2', 'Z', '2019-03-01 08:05:00', 'Altsystem',
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '2', '0');
INSERT INTO O2108Tta (TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf,
  TtaF01, TtaF02, TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, TtaF12, TtaFcd, TtaAps, TtaTav)
VALUES ('TAST07', '3418-010', '0', 'F1', '100', '1', 'Kommen', NULL, NULL, '2015-01-01 08:00:00', 'Altsystem',
  '1', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', 'K', NULL, NULL);
