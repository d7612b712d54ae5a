-- The target tables of ZCSYSTEM on MariaDB, with the unique keys that make a
-- repeated insert fail (so that the update runs, or the row is compared) and
-- the indexes that the imports' lookups and the read-back find their rows by.
--
--   mariadb < schemas/mariadb/target.sql
--
-- The server needs lower_case_table_names=1 (set before its data folder is
-- made), so that ZCSYSTEM.X and Zcsystem.X are one table. A binary collation
-- of every text column: MariaDB's default utf8mb4_general_ci (and a bare
-- server's latin1_swedish_ci) ignore letter case and accents, so that "Tor2"
-- and "TOR2", or "TUR1" and "TÜR1", would be one terminal and the second
-- would overwrite the first. The database and every table state theirs, as a
-- server's defaults depend on its configuration. Grid columns and MsdUvw are
-- numbers: the free-place test and the highest Uvw number compare them as
-- numbers.

CREATE DATABASE IF NOT EXISTS ZCSYSTEM CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;

-- The new system's tenants: terminals go to the one with the scheme
-- QUORVALIS, balance and keyboard tables to every one.
CREATE TABLE ZCSYSTEM.ZCS112MND (MNDLIZ VARCHAR(20), MNDNUM VARCHAR(20), MNDSCH VARCHAR(40))
  ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- Terminals and their readers, once each on the whole installation.
CREATE TABLE ZCSYSTEM.Zcs1140Trm (
  TrmNam VARCHAR(255) NOT NULL PRIMARY KEY, TrmTas VARCHAR(10), TrmSal VARCHAR(10), TrmUpl VARCHAR(10),
  TrmDnl VARCHAR(10), TrmSpr VARCHAR(5), TrmDtm VARCHAR(5), TrmApp VARCHAR(200), TrmLog VARCHAR(200),
  TrmPra VARCHAR(200), TrmSyn VARCHAR(1), TrmTon VARCHAR(5), TrmDau VARCHAR(5), TrmLst VARCHAR(5),
  TrmHst VARCHAR(5), TrmAlf VARCHAR(5), TrmSto VARCHAR(30), TrmTxt VARCHAR(50), TrmKtx VARCHAR(10),
  TrmSta VARCHAR(5), TrmErf VARCHAR(50), TrmInt VARCHAR(5), TrmMod VARCHAR(8), TrmFnk VARCHAR(1),
  TrmDis VARCHAR(1), TrmTwc VARCHAR(10), TrmTwp VARCHAR(6), TrmTwa VARCHAR(6), TrmTwl VARCHAR(6),
  TrmIpa VARCHAR(15), TrmIps VARCHAR(15), TrmIpg VARCHAR(15), TrmIph VARCHAR(15), TrmIpt VARCHAR(5),
  TrmIpe VARCHAR(5), TrmIsr VARCHAR(30), TrmIsl VARCHAR(3), TrmIst VARCHAR(32), TrmIsm VARCHAR(5),
  TrmSei INTEGER, TrmSpa INTEGER, TrmZei INTEGER, TrmLiz VARCHAR(5), TrmMnd VARCHAR(5)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
CREATE TABLE ZCSYSTEM.Zcs401Zls (
  ZlsTrm VARCHAR(255) NOT NULL, ZlsLes VARCHAR(5) NOT NULL, ZlsZko VARCHAR(5), ZlsAus VARCHAR(5),
  ZlsTfr VARCHAR(5), ZlsTvr VARCHAR(5), ZlsEin VARCHAR(5), ZlsAdr VARCHAR(5), ZlsTxt VARCHAR(50),
  ZlsKtx VARCHAR(10), ZlsSta VARCHAR(5), ZlsErf VARCHAR(50), ZlsSei INTEGER, ZlsSpa INTEGER, ZlsZei INTEGER,
  ZlsPro INTEGER,
  PRIMARY KEY (ZlsTrm, ZlsLes)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
-- The free-place test asks for the terminal and the reader on a grid place.
CREATE INDEX Zcs1140Trm_Grid ON ZCSYSTEM.Zcs1140Trm (TrmSei, TrmSpa, TrmZei);
CREATE INDEX Zcs401Zls_Grid ON ZCSYSTEM.Zcs401Zls (ZlsSei, ZlsSpa, ZlsZei);

-- Balance tables: a head once per tenant, and so a position of a table (its
-- running number).
CREATE TABLE ZCSYSTEM.Zcs119Mst (
  MstNam VARCHAR(10) NOT NULL, MstTtp VARCHAR(10), MstDau VARCHAR(5), MstTxt VARCHAR(30), MstSta VARCHAR(5),
  MstErf VARCHAR(50), MstLiz VARCHAR(5) NOT NULL, MstMnd VARCHAR(5) NOT NULL,
  PRIMARY KEY (MstNam, MstLiz, MstMnd)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
CREATE TABLE ZCSYSTEM.Zcs119Msd (
  MsdSal VARCHAR(10), MsdLfd VARCHAR(5), MsdAnz VARCHAR(5), MsdWrt VARCHAR(5), MsdSta VARCHAR(5),
  MsdErf VARCHAR(50), MsdSpl VARCHAR(2), MsdTxt VARCHAR(30), MsdUvw INTEGER, MsdLiz VARCHAR(5), MsdMnd VARCHAR(5),
  CONSTRAINT Zcs119Msd_Key UNIQUE (MsdSal, MsdLfd, MsdLiz, MsdMnd)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
-- A position's Uvw number by its table and value, and the highest of a table.
CREATE INDEX Zcs119Msd_Wrt ON ZCSYSTEM.Zcs119Msd (MsdSal, MsdWrt);

-- Keyboard tables: one copy of every table and key per tenant. A key is
-- identified by its table, its menu and its position: two menus on one
-- position are two keys.
CREATE TABLE ZCSYSTEM.Zcs110Ttb (
  TtbNam VARCHAR(10), TtbTxt VARCHAR(30), TtbKtx VARCHAR(10), TtbSta VARCHAR(5), TtbErf VARCHAR(50),
  TtbArt VARCHAR(2), TtbTas VARCHAR(1), TtbTtp VARCHAR(10), TtbOnm VARCHAR(10), TtbOtx VARCHAR(30),
  TtbLiz VARCHAR(5), TtbMnd VARCHAR(5),
  CONSTRAINT Zcs110Ttb_Key UNIQUE (TtbNam, TtbLiz, TtbMnd)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
CREATE TABLE ZCSYSTEM.Zcs112Tta (
  TtaNum VARCHAR(10), TtaTyp VARCHAR(10), TtaMnu VARCHAR(1), TtaTas VARCHAR(5), TtaBch VARCHAR(3),
  TtaPos VARCHAR(2), TtaTxt VARCHAR(30), TtaDnc VARCHAR(5), TtaFtp VARCHAR(5), TtaDat VARCHAR(25),
  TtaErf VARCHAR(50), TtaF01 VARCHAR(1), TtaF02 VARCHAR(1), TtaF03 VARCHAR(1), TtaF04 VARCHAR(1),
  TtaF05 VARCHAR(1), TtaF06 VARCHAR(1), TtaF07 VARCHAR(1), TtaF08 VARCHAR(1), TtaF09 VARCHAR(1),
  TtaF10 VARCHAR(1), TtaF11 VARCHAR(1), TtaF12 VARCHAR(1), TtaFcd VARCHAR(3), TtaAps VARCHAR(2),
  TtaTav VARCHAR(1), TtaLiz VARCHAR(5), TtaMnd VARCHAR(5),
  CONSTRAINT Zcs112Tta_Key UNIQUE (TtaNum, TtaMnu, TtaPos, TtaLiz, TtaMnd)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
-- The read-back reads a table's positions and keys by their table's name:
-- the unique keys of Zcs119Msd and Zcs112Tta begin with it, and those of the
-- terminals, readers and heads are what it looks single rows up by.
