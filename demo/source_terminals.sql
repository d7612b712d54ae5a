-- Sample source installation: two terminals with their communication
-- parameters and card readers, one terminal without communication parameters
-- (LAGER3: no TRM line in Device.dat, its readers still go out), and one
-- terminal of the terminal table Zcs114Tsm. Applied after
-- schemas/<server>/source.sql.
INSERT INTO Zcs1140Trm (TrmNam, TrmInt, TrmMod, TrmTas, TrmSal, TrmUpl, TrmDnl, TrmSpr, TrmDtm, TrmApp,
  TrmSyn, TrmFnk, TrmDis, TrmSto, TrmTxt, TrmKtx, TrmSta, TrmErf)
VALUES ('HALLE1', '1', '6', 'TAST01', 'SALDO1', '15', '30', 'DE', '1', 'ZEIT 3527', '1', '0', '0',
  'Halle 1', 'Terminal Halle 1 Eingang', 'Halle 1', '1', 'Altsystem');
INSERT INTO Zcs1140Trm (TrmNam, TrmInt, TrmMod, TrmTas, TrmSal, TrmUpl, TrmDnl, TrmSpr, TrmDtm, TrmApp,
  TrmSyn, TrmFnk, TrmDis, TrmSto, TrmTxt, TrmKtx, TrmSta, TrmErf)
VALUES ('TOR2', '2', '3672-001', 'TAST02', 'SALDO1', '15', '30', 'DE', '1', 'ZUTRITT', '1', '1', '0',
  'Tor 2', 'Zutritt Tor 2', 'Tor 2', '1', 'Altsystem');
INSERT INTO Zcs1140Trm (TrmNam, TrmInt, TrmMod, TrmTas, TrmSal, TrmUpl, TrmDnl, TrmSpr, TrmDtm, TrmApp,
  TrmSyn, TrmFnk, TrmDis, TrmSto, TrmTxt, TrmKtx, TrmSta, TrmErf)
VALUES ('LAGER3', '3', '8', NULL, NULL, '15', '30', 'DE', '1', 'ZEIT', '1', '0', '0',
  'Lager 3', 'Lager 3 Rampe', 'Lager 3', '1', 'Altsystem');

INSERT INTO Zcs1140Com (ComNam, ComIpa, ComGat, ComShs, ComEvp, ComTmp, ComSub, ComTwx, ComPor, ComSch,
  ComSto, ComLkn, ComVor, ComTel, ComDwl, ComGid, ComLer)
VALUES ('HALLE1', '10.1.0.21', '10.1.0.1', '10.1.0.5', '1', '30', '255.255.255.0', 'TCP', '3001', '1',
  '8', '', '', '', 'C:\Quorvalis\dl', '1', '0');
INSERT INTO Zcs1140Com (ComNam, ComIpa, ComGat, ComShs, ComEvp, ComTmp, ComSub, ComTwx, ComPor, ComSch,
  ComSto, ComLkn, ComVor, ComTel, ComDwl, ComGid, ComLer)
VALUES ('TOR2', '10.1.0.22', '10.1.0.1', '10.1.0.5', '1', '30', '255.255.255.0', 'TCP', '3001', '1',
  '8', '0049', '0711', '123456', '', '1', '0');

-- HALLE1 has an internal and an external reader; the address of the second
-- is missing and is worked out from the reader number.
INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx, ZlsSta, ZlsErf)
VALUES ('HALLE1', '1', '1', '0', '5', '0', '1', '1', 'Leser intern', 'intern', '1', 'Altsystem');
INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx, ZlsSta, ZlsErf)
VALUES ('HALLE1', '2', '1', '0', '5', '0', '', '', 'Leser Drehkreuz', 'extern', '1', 'Altsystem');
INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx, ZlsSta, ZlsErf)
VALUES ('TOR2', '1', '1', '1', '5', '0', '1', '1', 'Leser Tor', 'Tor', '1', 'Altsystem');
-- LAGER3: readers 1 and 9 without address and unit; 9 is the first reader
-- of the second unit (address 1, unit 2).
INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx, ZlsSta, ZlsErf)
VALUES ('LAGER3', '1', '1', '0', '5', '0', NULL, NULL, 'Leser Rampe', 'Rampe', '1', 'Altsystem');
INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx, ZlsSta, ZlsErf)
VALUES ('LAGER3', '9', '1', '0', '5', '0', NULL, NULL, 'Leser Halle 2', 'Halle 2', '1', 'Altsystem');
-- KANTINE (Zcs114Tsm) has one reader; its address is taken from the reader
-- number, and on a 3689 device it is external.
INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx, ZlsSta, ZlsErf)
VALUES ('KANTINE', '1', '1', '0', '5', '0', '1', NULL, 'Leser Kasse', 'Kasse', '1', 'Altsystem');
INSERT INTO Zcs114Tsm (TsmNam, TsmTyp, TsmTas, TsmSal, TsmUpl, TsmDnl, TsmSpr, TsmTxt, TsmKtx, TsmKsw, TsmSta, TsmErf)
VALUES ('KANTINE', '3689-010', 'TAST01', 'SALDO2', '15', '30', 'DE', 'Kantine Kasse', 'Kantine', '0', '1', 'Altsystem');
