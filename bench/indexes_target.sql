-- The key of the target's balance positions that the Uvw lookups use (by
-- table and value, and the highest number of a table).
CREATE INDEX Zcs119Msd_Sal ON Zcs119Msd (MsdSal, MsdWrt);
-- The keys the read-back check finds the keyboard rows by.
CREATE INDEX Zcs110Ttb_Nam ON Zcs110Ttb (TtbNam);
CREATE INDEX Zcs112Tta_Pos ON Zcs112Tta (TtaNum, TtaPos);
