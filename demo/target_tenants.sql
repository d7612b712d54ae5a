-- Sample target: the new system's tenants. The terminals go to the tenant
-- with the scheme QUORVALIS; balance and keyboard tables to every tenant.
INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('01000', '1', 'QUORVALIS');
INSERT INTO ZCS112MND (MNDLIZ, MNDNUM, MNDSCH) VALUES ('02000', '2', 'WERK2');
