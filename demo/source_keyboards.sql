-- Sample keyboard tables: TAST01 belongs to the terminal KANTINE (Zcs114Tsm),
-- TAST07 to no terminal, so the run log notes that it is left out.
INSERT INTO O2100TastTab (TttNam, TttTxt, TttKtx, TttSta, TttErf, TttDat, TttArt, TttTas, TttTtp)
VALUES ('TAST01', 'Kantine Kasse', 'Kantine', '1', 'Altsystem', '2019-03-01 08:00:00', '', '', '3689-010');
INSERT INTO O2100TastTab (TttNam, TttTxt, TttKtx, TttSta, TttErf, TttDat, TttArt, TttTas, TttTtp)
VALUES ('TAST07', 'Pforte alt', 'Pforte', '1', 'Altsystem', '2015-01-01 08:00:00', '', '', '3418-010');

INSERT INTO O2108Tta (TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf,
  TtaF01, TtaF02, TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, TtaF12, TtaFcd, TtaAps, TtaTav)
VALUES ('TAST01', '3689-010', '0', 'F1', '100', '1', 'Kommen', '', '', '2019-03-01 08:00:00', 'Altsystem',
  '1', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', 'K', '', '');
INSERT INTO O2108Tta (TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf,
  TtaF01, TtaF02, TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, TtaF12, TtaFcd, TtaAps, TtaTav)
VALUES ('TAST01', '3689-010', '0', 'F2', '200', '2', 'Gehen', '', '', '2019-03-01 08:00:00', 'Altsystem',
  '0', '1', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', 'G', '', '1');
INSERT INTO O2108Tta (TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf,
  TtaF01, TtaF02, TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, TtaF12, TtaFcd, TtaAps, TtaTav)
VALUES ('TAST07', '3418-010', '0', 'F1', '100', '1', 'Kommen', '', '', '2015-01-01 08:00:00', 'Altsystem',
  '1', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', 'K', '', '');
