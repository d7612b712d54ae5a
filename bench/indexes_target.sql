-- The key of the target's balance positions that the Uvw lookups use (by
-- table and value, and the highest number of a table).
CREATE INDEX Zcs119Msd_Sal ON Zcs119Msd (MsdSal, MsdWrt);
