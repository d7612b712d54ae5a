-- Balance tables of the target after the run: SALDO2 once per tenant beside
-- the type balance table S3689-250 that was there before.
-- title: Balance table heads (Zcs119Mst: name, type, duration, text, state, tenant, origin)
SELECT MstNam, MstTtp, MstDau, MstTxt, MstSta, MstLiz, MstMnd, MstErf FROM Zcs119Mst ORDER BY MstNam, MstLiz;
-- title: Balance table positions (Zcs119Msd: table, position, count, value, Uvw number, tenant, origin)
SELECT MsdSal, MsdLfd, MsdAnz, MsdWrt, MsdUvw, MsdLiz, MsdMnd, MsdErf FROM Zcs119Msd ORDER BY MsdSal, MsdLiz, MsdLfd;
