-- Sample balance tables: SALDO2 belongs to the terminal KANTINE (Zcs114Tsm),
-- SALDO9 to no terminal, so the run log notes that it is left out.
INSERT INTO O2101SalTab (TslNam, TslDau, TslTxt, TslSta, TslDat, TslErf)
VALUES ('SALDO2', '30', 'Kantine Guthaben', '1', '2019-03-01 08:00:00', 'Altsystem');
INSERT INTO O2101SalTab (TslNam, TslDau, TslTxt, TslSta, TslDat, TslErf)
VALUES ('SALDO9', '30', 'Nicht mehr benutzt', '1', '2015-01-01 08:00:00', 'Altsystem');

INSERT INTO G2101SalLst (TsaSal, TsaLfd, TsaAnz, TsaAus, TsaSta, TsaDat, TsaErf, TsaSpl)
VALUES ('SALDO2', '1', '1', '10', '1', '2019-03-01 08:00:00', 'Altsystem', '1');
INSERT INTO G2101SalLst (TsaSal, TsaLfd, TsaAnz, TsaAus, TsaSta, TsaDat, TsaErf, TsaSpl)
VALUES ('SALDO2', '2', '1', '20', '1', '2019-03-01 08:00:00', 'Altsystem', '2');
INSERT INTO G2101SalLst (TsaSal, TsaLfd, TsaAnz, TsaAus, TsaSta, TsaDat, TsaErf, TsaSpl)
VALUES ('SALDO9', '1', '1', '5', '1', '2015-01-01 08:00:00', 'Altsystem', '1');
