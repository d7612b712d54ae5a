-- The target already holds the type balance table of the 3689 devices for
-- both sample tenants (target_tenants.sql): it numbers the values 10 and 15.
INSERT INTO Zcs119Mst (MstNam, MstTtp, MstDau, MstTxt, MstSta, MstErf, MstLiz, MstMnd)
VALUES ('S3689-250', '3689-250', '30', 'Typsaldo 3689', '1', 'ZC', '01000', '1');
INSERT INTO Zcs119Mst (MstNam, MstTtp, MstDau, MstTxt, MstSta, MstErf, MstLiz, MstMnd)
VALUES ('S3689-250', '3689-250', '30', 'Typsaldo 3689', '1', 'ZC', '02000', '2');
INSERT INTO Zcs119Msd (MsdSal, MsdLfd, MsdAnz, MsdWrt, MsdSta, MsdErf, MsdSpl, MsdTxt, MsdUvw, MsdLiz, MsdMnd)
VALUES ('S3689-250', '1', '1', '10', '1', 'ZC', '1', 'Kaffee', 4, '01000', '1');
INSERT INTO Zcs119Msd (MsdSal, MsdLfd, MsdAnz, MsdWrt, MsdSta, MsdErf, MsdSpl, MsdTxt, MsdUvw, MsdLiz, MsdMnd)
VALUES ('S3689-250', '2', '1', '15', '1', 'ZC', '1', 'Essen', 12, '01000', '1');
INSERT INTO Zcs119Msd (MsdSal, MsdLfd, MsdAnz, MsdWrt, MsdSta, MsdErf, MsdSpl, MsdTxt, MsdUvw, MsdLiz, MsdMnd)
VALUES ('S3689-250', '1', '1', '10', '1', 'ZC', '1', 'Kaffee', 4, '02000', '2');
INSERT INTO Zcs119Msd (MsdSal, MsdLfd, MsdAnz, MsdWrt, MsdSta, MsdErf, MsdSpl, MsdTxt, MsdUvw, MsdLiz, MsdMnd)
VALUES ('S3689-250', '2', '1', '15', '1', 'ZC', '1', 'Essen', 12, '02000', '2');
