-- A legacy source installation on PostgreSQL, for trying the tool: the
-- terminal tables beside the legacy balance and keyboard tables, with the
-- indexes that the export's lookups find their rows by.
--
--   createdb --encoding=UTF8 --template=template0 quorvalis_alt
--   psql -d quorvalis_alt -v ON_ERROR_STOP=1 -f schemas/postgresql/source.sql
--
-- The tables go into the schema zcsystem with unquoted names (see
-- target.sql). Columns are wider than the tool's fields, as in older
-- installations, so that over-long values reach the tool; the state columns
-- of the balance tables are fixed-width, so that their blank padding reaches
-- it too.

CREATE SCHEMA IF NOT EXISTS zcsystem;

CREATE TABLE zcsystem.Zcs1140Trm (
  TrmNam VARCHAR(400), TrmInt VARCHAR(20), TrmMod VARCHAR(20), TrmTas VARCHAR(20), TrmSal VARCHAR(20),
  TrmUpl VARCHAR(20), TrmDnl VARCHAR(20), TrmSpr VARCHAR(20), TrmDtm VARCHAR(20), TrmApp VARCHAR(400),
  TrmLog VARCHAR(400), TrmPra VARCHAR(400), TrmSyn VARCHAR(20), TrmFnk VARCHAR(20), TrmDis VARCHAR(20),
  TrmTon VARCHAR(20), TrmDau VARCHAR(20), TrmLst VARCHAR(20), TrmHst VARCHAR(20), TrmAlf VARCHAR(20),
  TrmSto VARCHAR(60), TrmTxt VARCHAR(100), TrmKtx VARCHAR(20), TrmSta VARCHAR(20), TrmErf VARCHAR(100),
  TrmTwc VARCHAR(20), TrmTwp VARCHAR(20), TrmTwa VARCHAR(20), TrmTwl VARCHAR(20),
  TrmIpa VARCHAR(30), TrmIps VARCHAR(30), TrmIpg VARCHAR(30), TrmIph VARCHAR(30), TrmIpt VARCHAR(20), TrmIpe VARCHAR(20),
  TrmIsr VARCHAR(60), TrmIsl VARCHAR(20), TrmIst VARCHAR(60), TrmIsm VARCHAR(20),
  TrmSei INTEGER, TrmSpa INTEGER, TrmZei INTEGER, TrmLiz VARCHAR(20), TrmMnd VARCHAR(20)
);
CREATE TABLE zcsystem.Zcs1140Com (
  ComNam VARCHAR(400), ComIpa VARCHAR(30), ComGat VARCHAR(30), ComShs VARCHAR(30), ComEvp VARCHAR(20),
  ComTmp VARCHAR(20), ComSub VARCHAR(30), ComTwx VARCHAR(20), ComPor VARCHAR(20), ComSch VARCHAR(20),
  ComSto VARCHAR(20), ComLkn VARCHAR(20), ComVor VARCHAR(20), ComTel VARCHAR(40), ComDwl VARCHAR(60),
  ComGid VARCHAR(20), ComLer VARCHAR(20)
);
CREATE TABLE zcsystem.Zcs401Zls (
  ZlsTrm VARCHAR(400), ZlsLes VARCHAR(20), ZlsZko VARCHAR(20), ZlsAus VARCHAR(20), ZlsTfr VARCHAR(20),
  ZlsTvr VARCHAR(20), ZlsEin VARCHAR(20), ZlsAdr VARCHAR(20), ZlsTxt VARCHAR(100), ZlsKtx VARCHAR(20),
  ZlsSta VARCHAR(20), ZlsErf VARCHAR(100), ZlsSei INTEGER, ZlsSpa INTEGER, ZlsZei INTEGER, ZlsPro INTEGER
);
CREATE TABLE zcsystem.Zcs114Tsm (
  TsmNam VARCHAR(400), TsmTyp VARCHAR(20), TsmTas VARCHAR(20), TsmSal VARCHAR(20), TsmUpl VARCHAR(20),
  TsmDnl VARCHAR(20), TsmSpr VARCHAR(20), TsmTxt VARCHAR(100), TsmKtx VARCHAR(20), TsmKsw VARCHAR(20),
  TsmSta VARCHAR(20), TsmErf VARCHAR(100)
);
CREATE TABLE zcsystem.O2101SalTab (
  TslNam VARCHAR(20), TslDau VARCHAR(20), TslTxt VARCHAR(100), TslSta CHAR(10), TslDat TIMESTAMP,
  TslErf VARCHAR(100)
);
CREATE TABLE zcsystem.G2101SalLst (
  TsaSal VARCHAR(20), TsaLfd VARCHAR(20), TsaAnz VARCHAR(20), TsaAus VARCHAR(20), TsaSta CHAR(10),
  TsaDat TIMESTAMP, TsaErf VARCHAR(100), TsaSpl VARCHAR(20)
);
CREATE TABLE zcsystem.O2100TastTab (
  TttNam VARCHAR(20), TttTxt VARCHAR(100), TttKtx VARCHAR(20), TttSta VARCHAR(20), TttErf VARCHAR(100),
  TttDat VARCHAR(40), TttArt VARCHAR(10), TttTas VARCHAR(10), TttTtp VARCHAR(20)
);
CREATE TABLE zcsystem.O2108Tta (
  TtaNum VARCHAR(20), TtaTyp VARCHAR(20), TtaMnu VARCHAR(10), TtaTas VARCHAR(20), TtaBch VARCHAR(10),
  TtaPos VARCHAR(10), TtaTxt VARCHAR(100), TtaDnc VARCHAR(20), TtaFtp VARCHAR(20), TtaDat VARCHAR(40),
  TtaErf VARCHAR(100), TtaF01 VARCHAR(10), TtaF02 VARCHAR(10), TtaF03 VARCHAR(10), TtaF04 VARCHAR(10),
  TtaF05 VARCHAR(10), TtaF06 VARCHAR(10), TtaF07 VARCHAR(10), TtaF08 VARCHAR(10), TtaF09 VARCHAR(10),
  TtaF10 VARCHAR(10), TtaF11 VARCHAR(10), TtaF12 VARCHAR(10), TtaFcd VARCHAR(10), TtaAps VARCHAR(10),
  TtaTav VARCHAR(10)
);

-- The export looks up a terminal's communication parameters and readers, a
-- balance table's positions and a keyboard table's keys by the name they
-- belong to, and the device type of a balance or keyboard table by the
-- terminal that names it. One column each, so that the index adds no order
-- of its own among the rows of one name.
CREATE INDEX Zcs1140Com_Nam ON zcsystem.Zcs1140Com (ComNam);
CREATE INDEX Zcs401Zls_Trm ON zcsystem.Zcs401Zls (ZlsTrm);
CREATE INDEX Zcs114Tsm_Sal ON zcsystem.Zcs114Tsm (TsmSal);
CREATE INDEX Zcs114Tsm_Tas ON zcsystem.Zcs114Tsm (TsmTas);
CREATE INDEX G2101SalLst_Sal ON zcsystem.G2101SalLst (TsaSal);
CREATE INDEX O2108Tta_Num ON zcsystem.O2108Tta (TtaNum);
