-- The data dictionary of the stand-in server, as views over PostgreSQL's catalog. Names are
-- stored with their case swapped: what the server calls SCOTT.EMP is PostgreSQL's scott.emp.
CREATE SCHEMA IF NOT EXISTS oracle7_dictionary;
CREATE OR REPLACE FUNCTION oracle7_dictionary.swapcase(text) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT translate($1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz',
                       'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ') $$;
DO $$ BEGIN
  CREATE DOMAIN oracle7_dictionary.long_text AS text;
  CREATE DOMAIN oracle7_dictionary.raw AS bytea;
  CREATE DOMAIN oracle7_dictionary.long_raw AS bytea;
EXCEPTION WHEN duplicate_object THEN NULL; END $$;
CREATE TABLE IF NOT EXISTS oracle7_dictionary.accounts (
  username text PRIMARY KEY, password text NOT NULL);
CREATE TABLE IF NOT EXISTS oracle7_dictionary.sys_privs (
  username text NOT NULL, privilege text NOT NULL);
CREATE OR REPLACE VIEW oracle7_dictionary.dual AS SELECT 'X'::varchar AS dummy;
CREATE OR REPLACE VIEW oracle7_dictionary.all_users AS
  SELECT username::varchar AS username FROM oracle7_dictionary.accounts;
CREATE OR REPLACE VIEW oracle7_dictionary.user_sys_privs AS
  SELECT username::varchar AS username, privilege::varchar AS privilege
  FROM oracle7_dictionary.sys_privs WHERE username = current_setting('oracle7.user');
CREATE OR REPLACE VIEW oracle7_dictionary.user_objects AS
  SELECT n.nspname, c.relname, c.relkind, c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'oracle7_dictionary', 'pg_toast');
CREATE OR REPLACE VIEW oracle7_dictionary.all_tables AS
  SELECT oracle7_dictionary.swapcase(nspname)::varchar AS owner,
         oracle7_dictionary.swapcase(relname)::varchar AS table_name
  FROM oracle7_dictionary.user_objects WHERE relkind IN ('r', 'p');
CREATE OR REPLACE VIEW oracle7_dictionary.all_views AS
  SELECT oracle7_dictionary.swapcase(nspname)::varchar AS owner,
         oracle7_dictionary.swapcase(relname)::varchar AS view_name
  FROM oracle7_dictionary.user_objects WHERE relkind = 'v';
CREATE OR REPLACE VIEW oracle7_dictionary.all_tab_columns AS
  SELECT oracle7_dictionary.swapcase(o.nspname)::varchar AS owner,
         oracle7_dictionary.swapcase(o.relname)::varchar AS table_name,
         oracle7_dictionary.swapcase(a.attname)::varchar AS column_name,
         (CASE WHEN t.typname = 'long_text' THEN 'LONG' WHEN t.typname = 'long_raw' THEN 'LONG RAW'
               WHEN t.typname IN ('raw', 'bytea') THEN 'RAW' WHEN t.typname = 'numeric' THEN 'NUMBER'
               WHEN t.typname IN ('int2', 'int4', 'int8') THEN 'NUMBER'
               WHEN t.typname IN ('float4', 'float8') THEN 'FLOAT' WHEN t.typname = 'bpchar' THEN 'CHAR'
               WHEN t.typname LIKE 'timestamp%' OR t.typname = 'date' THEN 'DATE'
               ELSE 'VARCHAR2' END)::varchar AS data_type,
         (CASE WHEN a.atttypmod > 4 AND t.typname IN ('varchar', 'bpchar') THEN a.atttypmod - 4
               WHEN t.typname IN ('raw', 'bytea') THEN 255 WHEN t.typname LIKE 'timestamp%' THEN 7
               WHEN t.typname IN ('numeric', 'int2', 'int4', 'int8', 'float4', 'float8') THEN 22
               ELSE 2000 END)::numeric AS data_length,
         (CASE WHEN t.typname = 'numeric' AND a.atttypmod > 4 THEN (a.atttypmod - 4) >> 16
               WHEN t.typname = 'int2' THEN 5 WHEN t.typname = 'int4' THEN 10 WHEN t.typname = 'int8' THEN 19
               WHEN t.typname = 'float8' THEN 126 WHEN t.typname = 'float4' THEN 63 END)::numeric AS data_precision,
         (CASE WHEN t.typname = 'numeric' AND a.atttypmod > 4 THEN (a.atttypmod - 4) & 65535
               WHEN t.typname IN ('int2', 'int4', 'int8') THEN 0 END)::numeric AS data_scale,
         (CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END)::varchar AS nullable,
         a.attnum::numeric AS column_id,
         pg_get_expr(d.adbin, d.adrelid)::oracle7_dictionary.long_text AS data_default
  FROM oracle7_dictionary.user_objects o JOIN pg_attribute a ON a.attrelid = o.oid
  JOIN pg_type t ON t.oid = a.atttypid
  LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
  WHERE o.relkind IN ('r', 'p', 'v') AND a.attnum > 0 AND NOT a.attisdropped;
CREATE OR REPLACE VIEW oracle7_dictionary.all_tab_comments AS
  SELECT oracle7_dictionary.swapcase(o.nspname)::varchar AS owner,
         oracle7_dictionary.swapcase(o.relname)::varchar AS table_name,
         obj_description(o.oid, 'pg_class')::varchar AS comments
  FROM oracle7_dictionary.user_objects o WHERE o.relkind IN ('r', 'p', 'v');
CREATE OR REPLACE VIEW oracle7_dictionary.all_col_comments AS
  SELECT oracle7_dictionary.swapcase(o.nspname)::varchar AS owner,
         oracle7_dictionary.swapcase(o.relname)::varchar AS table_name,
         oracle7_dictionary.swapcase(a.attname)::varchar AS column_name,
         col_description(o.oid, a.attnum)::varchar AS comments
  FROM oracle7_dictionary.user_objects o JOIN pg_attribute a ON a.attrelid = o.oid
  WHERE o.relkind IN ('r', 'p', 'v') AND a.attnum > 0 AND NOT a.attisdropped;
CREATE OR REPLACE VIEW oracle7_dictionary.all_tab_privs AS
  SELECT 'PUBLIC'::varchar AS grantee, owner AS table_schema, table_name,
         p.privilege::varchar AS privilege
  FROM oracle7_dictionary.all_tables,
       (VALUES ('SELECT'), ('INSERT'), ('UPDATE'), ('DELETE'), ('ALTER'), ('INDEX'), ('REFERENCES')) p(privilege);
CREATE OR REPLACE VIEW oracle7_dictionary.all_constraints AS
  SELECT oracle7_dictionary.swapcase(n.nspname)::varchar AS owner,
         oracle7_dictionary.swapcase(c.conname)::varchar AS constraint_name,
         (CASE c.contype WHEN 'p' THEN 'P' WHEN 'u' THEN 'U' WHEN 'f' THEN 'R' ELSE 'C' END)::varchar AS constraint_type,
         oracle7_dictionary.swapcase(t.relname)::varchar AS table_name,
         (CASE WHEN c.contype = 'f' AND c.confdeltype = 'c' THEN 'CASCADE'
               WHEN c.contype = 'f' THEN 'NO ACTION' END)::varchar AS delete_rule,
         oracle7_dictionary.swapcase(rc.conname)::varchar AS r_constraint_name,
         oracle7_dictionary.swapcase(rn.nspname)::varchar AS r_owner
  FROM pg_constraint c JOIN pg_class t ON t.oid = c.conrelid JOIN pg_namespace n ON n.oid = t.relnamespace
  LEFT JOIN pg_constraint rc ON c.contype = 'f' AND rc.conindid = c.conindid AND rc.contype IN ('p', 'u')
       AND rc.conrelid = c.confrelid
  LEFT JOIN pg_namespace rn ON rn.oid = rc.connamespace
  WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'oracle7_dictionary');
CREATE OR REPLACE VIEW oracle7_dictionary.all_cons_columns AS
  SELECT oracle7_dictionary.swapcase(n.nspname)::varchar AS owner,
         oracle7_dictionary.swapcase(c.conname)::varchar AS constraint_name,
         oracle7_dictionary.swapcase(t.relname)::varchar AS table_name,
         oracle7_dictionary.swapcase(a.attname)::varchar AS column_name,
         k.position::numeric AS position
  FROM pg_constraint c JOIN pg_class t ON t.oid = c.conrelid JOIN pg_namespace n ON n.oid = t.relnamespace
  CROSS JOIN LATERAL unnest(c.conkey) WITH ORDINALITY AS k(attnum, position)
  JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.attnum
  WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'oracle7_dictionary');
CREATE OR REPLACE VIEW oracle7_dictionary.all_indexes AS
  SELECT oracle7_dictionary.swapcase(n.nspname)::varchar AS owner,
         oracle7_dictionary.swapcase(ic.relname)::varchar AS index_name,
         oracle7_dictionary.swapcase(n.nspname)::varchar AS table_owner,
         oracle7_dictionary.swapcase(t.relname)::varchar AS table_name,
         (CASE WHEN i.indisunique THEN 'UNIQUE' ELSE 'NONUNIQUE' END)::varchar AS uniqueness
  FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid JOIN pg_class t ON t.oid = i.indrelid
  JOIN pg_namespace n ON n.oid = t.relnamespace
  WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'oracle7_dictionary', 'pg_toast');
CREATE OR REPLACE VIEW oracle7_dictionary.all_ind_columns AS
  SELECT oracle7_dictionary.swapcase(n.nspname)::varchar AS index_owner,
         oracle7_dictionary.swapcase(ic.relname)::varchar AS index_name,
         oracle7_dictionary.swapcase(t.relname)::varchar AS table_name,
         oracle7_dictionary.swapcase(a.attname)::varchar AS column_name,
         k.position::numeric AS column_position
  FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid JOIN pg_class t ON t.oid = i.indrelid
  JOIN pg_namespace n ON n.oid = t.relnamespace
  CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, position)
  JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
  WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'oracle7_dictionary', 'pg_toast');
