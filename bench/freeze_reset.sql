-- Puts the customers of bench/freeze_seed.sql back in orvane as the seed left them, with no operation
-- record: the state every freeze run (bench/freeze.sh, scripts/hot-order.sh) starts from.
DELETE FROM orvane.company; INSERT INTO orvane.company SELECT * FROM orvane_seed.company;
DELETE FROM orvane.company_product; INSERT INTO orvane.company_product SELECT * FROM orvane_seed.company_product;
DELETE FROM orvane.company_approval; INSERT INTO orvane.company_approval SELECT * FROM orvane_seed.company_approval;
TRUNCATE orvane.company_operation_record;
