-- The keys of a source installation that the export's lookups use: readers,
-- communication parameters, positions and keys by their table's name, and
-- the terminal table by the balance and keyboard table it names.
CREATE INDEX Zcs1140Com_Nam ON Zcs1140Com (ComNam);
CREATE INDEX Zcs401Zls_Trm ON Zcs401Zls (ZlsTrm, ZlsLes);
CREATE INDEX Zcs114Tsm_Sal ON Zcs114Tsm (TsmSal);
CREATE INDEX Zcs114Tsm_Tas ON Zcs114Tsm (TsmTas);
CREATE INDEX G2101SalLst_Sal ON G2101SalLst (TsaSal, TsaLfd);
CREATE INDEX O2108Tta_Num ON O2108Tta (TtaNum);
