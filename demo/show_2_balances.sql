-- Balance tables that arrived: one copy per tenant.
-- title: Balance table heads (Zcs119Mst: name, type, text, tenant, origin)
SELECT MstNam, MstTtp, MstDau, MstTxt, MstLiz, MstMnd, MstErf FROM Zcs119Mst ORDER BY MstNam, MstLiz;
-- title: Balance table positions (Zcs119Msd: table, position, count, value, Uvw, tenant, origin)
SELECT MsdSal, MsdLfd, MsdAnz, MsdWrt, MsdSpl, MsdUvw, MsdLiz, MsdMnd, MsdErf FROM Zcs119Msd ORDER BY MsdSal, MsdLiz, MsdLfd;
