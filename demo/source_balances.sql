-- Sample balance tables. SALDO2 belongs to the terminal KANTINE of the
-- terminal table Zcs114Tsm (a 3689 device, see source_terminals.sql), so its
-- positions take their Uvw numbers from the target's type balance table
-- S3689-250; SALDO9 belongs to no terminal, so the run log notes that it is
-- left out. The text of SALDO2 is longer than the new system's 30 characters.
INSERT INTO O2101SalTab (TslNam, TslDau, TslTxt, TslSta, TslDat, TslErf)
VALUES ('SALDO2', '30', 'Kantine Guthaben aller Schichten, Werk Nord', '1', '2019-03-01 08:00:00', 'Altsystem');
INSERT INTO O2101SalTab (TslNam, TslDau, TslTxt, TslSta, TslDat, TslErf)
VALUES ('SALDO9', '30', 'Nicht mehr benutzt', '1', '2015-01-01 08:00:00', 'Altsystem');

-- Value 10 is numbered by the type balance table (4); 20 and 30 get fresh
-- numbers above its highest (12).
INSERT INTO G2101SalLst (TsaSal, TsaLfd, TsaAnz, TsaAus, TsaSta, TsaDat, TsaErf, TsaSpl)
VALUES ('SALDO2', '1', '1', '10', '1', '2019-03-01 08:00:00', 'Altsystem', '1');
INSERT INTO G2101SalLst (TsaSal, TsaLfd, TsaAnz, TsaAus, TsaSta, TsaDat, TsaErf, TsaSpl)
VALUES ('SALDO2', '2', '1', '20', '1', '2019-03-01 08:00:00', 'Altsystem', '2');
INSERT INTO G2101SalLst (TsaSal, TsaLfd, TsaAnz, TsaAus, TsaSta, TsaDat, TsaErf, TsaSpl)
VALUES ('SALDO2', '3', '2', '30', '1', NULL, 'Altsystem', '2');
INSERT INTO G2101SalLst (TsaSal, TsaLfd, TsaAnz, TsaAus, TsaSta, TsaDat, TsaErf, TsaSpl)
VALUES ('SALDO9', '1', '1', '5', '1', '2015-01-01 08:00:00', 'Altsystem', '1');
